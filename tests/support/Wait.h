#pragma once
// Waits for tests and benchmarks: events run until a condition holds or a
// span of program time has passed. The condition is tested again after every
// batch of events, so a wait ends as soon as its event was handled; objects
// deleted later are deleted as the program's own event loop would. The
// program itself never waits like this; its long work moves on signals.
#include <QtGlobal>
#include <functional>

namespace dh {

// Hands control to the event loop once (pending events run).
void YieldEvents();
// Waits until `done` holds (true) or `maxMs` of program time passed (false).
// A negative maxMs waits without limit.
bool WaitUntil(const std::function<bool()> &done, qint64 maxMs);
// Sleeps `ms` of program time while events run; false when `abort` ended it early.
bool SleepFor(qint64 ms, const std::function<bool()> &abort = {});

} // namespace dh
