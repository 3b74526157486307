#include "support/Wait.h"

#include "util/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace dh {
namespace {
// Real time between two tests when no event arrives: conditions that change
// with time alone (or a clock pushed forward) are seen this late at most.
constexpr int kRecheckMs = 50;

// Only the innermost wait tests its condition; an outer one resumes when the
// inner one has returned.
int &innermost() {
    static int depth = 0;
    return depth;
}

bool waitFor(const std::function<bool()> &done, qint64 maxMs) {
    const qint64 start = Clock::Now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done && done())
        return true;
    if (maxMs >= 0 && Clock::Now() - start > maxMs)
        return false;

    QEventLoop loop;
    const int depth = ++innermost();
    bool result = false;
    bool finished = false;
    auto check = [&] {
        if (finished || innermost() != depth)
            return;
        if (done && done())
            result = finished = true;
        else if (maxMs >= 0 && Clock::Now() - start > maxMs)
            finished = true;
        if (finished)
            loop.quit();
    };
    QTimer recheck;
    recheck.setInterval(kRecheckMs);
    QObject::connect(&recheck, &QTimer::timeout, &loop, check);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    recheck.start(maxMs >= 0 ? std::min(kRecheckMs, Clock::RealInterval(maxMs)) : kRecheckMs);
    // Events passed over above (a deletion that was not yet due) are looked
    // at again only once something was posted.
    QCoreApplication::postEvent(&loop, new QEvent(QEvent::None));
    loop.exec();
    --innermost();
    return result;
}
} // namespace

void YieldEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
