#include "support/Wait.h"

#include "util/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace dh {
namespace {
// Real time between two tests when no event arrives: conditions that change
// with time alone (or a clock pushed forward) are seen this late at most.
constexpr int kRecheckMs = 50;

// Runs the pending events, and the deletions asked for at the wait's own
// level: an object deleted later is deleted only once the loop level it was
// asked for in is left, and a wait that ran an event loop of its own would
// hold the deletions asked for in its handlers (a window closed, an effect
// that failed) until it ended.
void runEvents(QEventLoop::ProcessEventsFlags flags) {
    QCoreApplication::processEvents(flags);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool waitFor(const std::function<bool()> &done, qint64 maxMs) {
    const qint64 start = Clock::Now();
    runEvents(QEventLoop::AllEvents);
    QTimer wake; // no sleep outlasts a check
    wake.start(maxMs >= 0 ? std::min(kRecheckMs, Clock::RealInterval(maxMs)) : kRecheckMs);
    for (;;) {
        if (done && done())
            return true;
        if (maxMs >= 0 && Clock::Now() - start > maxMs)
            return false;
        runEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
} // namespace

void YieldEvents() {
    runEvents(QEventLoop::AllEvents);
}

bool WaitUntil(const std::function<bool()> &done, qint64 maxMs) {
    return waitFor(done, maxMs);
}

bool SleepFor(qint64 ms, const std::function<bool()> &abort) {
    if (!abort)
        return !waitFor({}, ms);
    bool aborted = false;
    waitFor(
        [&] {
            aborted = abort();
            return aborted;
        },
        ms);
    return !aborted;
}

} // namespace dh
