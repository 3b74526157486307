#include "support/ViewReads.h"

#include "support/Wait.h"

#include <QObject>
#include <gtest/gtest.h>

#include <optional>

namespace dh::test {

namespace {
// The answer, or T() when none came: every read answers by its own time
// limit, and a view that breaks that promise fails the test instead of holding it.
template <class T, class Ask> T answerOf(Ask ask, int timeoutMs = kScriptTimeoutMs) {
    QObject receiver;
    std::optional<T> answer;
    ask(&receiver, [&answer](const T &value) { answer = value; });
    EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }, timeoutMs + 60000))
        << "the view never answered";
    return answer.value_or(T());
}
} // namespace

PageSnapshot SnapshotOf(BrowserView &view, int timeoutMs) {
    return answerOf<PageSnapshot>([&](const QObject *r, auto done) { view.Snapshot(r, done, timeoutMs); },
                                  timeoutMs);
}

QList<SnapInput> InputsOf(BrowserView &view, int timeoutMs) {
    return answerOf<QList<SnapInput>>([&](const QObject *r, auto done) { view.Inputs(r, done, timeoutMs); },
                                      timeoutMs);
}

int ElementIdOf(BrowserView &view, const QString &id, int timeoutMs) {
    return answerOf<int>([&](const QObject *r, auto done) { view.ElementById(id, r, done, timeoutMs); },
                         timeoutMs);
}

bool ClickOn(BrowserView &view, int handle) {
    return answerOf<bool>([&](const QObject *r, auto done) { view.Click(handle, r, done); });
}

bool SetValueOn(BrowserView &view, int handle, const QString &value) {
    return answerOf<bool>([&](const QObject *r, auto done) { view.SetValue(handle, value, r, done); });
}

} // namespace dh::test
