#include "support/ViewReads.h"

#include "support/Wait.h"

#include <QObject>

#include <optional>

namespace dh::test {

namespace {
// The answer, or T() when none came: every read answers by its own time limit.
template <class T, class Ask> T answerOf(Ask ask) {
    QObject receiver;
    std::optional<T> answer;
    ask(&receiver, [&answer](const T &value) { answer = value; });
    WaitUntil([&] { return answer.has_value(); }, -1);
    return answer.value_or(T());
}
} // namespace

PageSnapshot SnapshotOf(BrowserView &view, int timeoutMs) {
    return answerOf<PageSnapshot>([&](const QObject *r, auto done) { view.Snapshot(r, done, timeoutMs); });
}

QList<SnapInput> InputsOf(BrowserView &view, int timeoutMs) {
    return answerOf<QList<SnapInput>>([&](const QObject *r, auto done) { view.Inputs(r, done, timeoutMs); });
}

int ElementIdOf(BrowserView &view, const QString &id, int timeoutMs) {
    return answerOf<int>([&](const QObject *r, auto done) { view.ElementById(id, r, done, timeoutMs); });
}

bool ClickOn(BrowserView &view, int handle) {
    return answerOf<bool>([&](const QObject *r, auto done) { view.Click(handle, r, done); });
}

bool SetValueOn(BrowserView &view, int handle, const QString &value) {
    return answerOf<bool>([&](const QObject *r, auto done) { view.SetValue(handle, value, r, done); });
}

} // namespace dh::test
