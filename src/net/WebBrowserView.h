#pragma once
// The browser view over QtWebEngine. New windows open in this view, close
// requests are refused, silent mode swallows script dialogs, and pages are read
// through one script call whose answer comes back through a callback.
#include "net/BrowserView.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWebEngineView;

namespace dh {

class WebBrowserView : public BrowserView {
    Q_OBJECT
public:
    explicit WebBrowserView(QObject *parent = nullptr);
    // Deletes the widget unless a window has taken and deleted it already.
    ~WebBrowserView() override;

    QWidget *Widget() override;
    void Navigate(const QString &address) override;
    void Reload() override;
    void Back() override;
    void Forward() override;
    bool IsBusy() const override;
    // True while any view of the process is busy (the cache clear waits for that).
    static bool AnyBusy();
    QString CurrentUrl() const override;
    void SetSilent(bool on) override;
    bool IsSilent() const override { return m_silent; }
    void Snapshot(const QObject *receiver, std::function<void(const PageSnapshot &)> done,
                  int timeoutMs = kScriptTimeoutMs) override;
    void Inputs(const QObject *receiver, std::function<void(const QList<SnapInput> &)> done,
                int timeoutMs = kScriptTimeoutMs) override;
    void ElementById(const QString &id, const QObject *receiver, std::function<void(int)> done,
                     int timeoutMs = kScriptTimeoutMs) override;
    void Click(int handle, const QObject *receiver, std::function<void(bool)> done = {}) override;
    void SetValue(int handle, const QString &value, const QObject *receiver,
                  std::function<void(bool)> done = {}) override;
    // Runs a script: `done` later gets its value, or nothing when the page did
    // not answer within timeoutMs of program time. It is never called once
    // this view or `receiver` (this view when null) is gone.
    void RunScriptAsync(const QString &source, int timeoutMs,
                        std::function<void(std::optional<QVariant>)> done, const QObject *receiver = nullptr);

private:
    class Page;

    // Scripts that timed out and have not answered since, per renderer.
    struct Health {
        int unanswered = 0;
        int renderer = 0; // counts the renderers this view ended
        // The page's destructor answers the scripts still pending, while the
        // window that holds the view may be half destroyed: those answers are
        // dropped, and a view that lives on answers at the deadline instead.
        bool pageGone = false;
    };

    // Runs `then` once no stuck renderer stands in the way: a renderer that
    // left a script unanswered is stuck (an endless loop) and would never take
    // a navigation, so it is ended first. A later request waiting for the same
    // renderer replaces an earlier one.
    void AfterStuckRenderer(std::function<void()> then);
    void RendererGone();
    // Click and SetValue: a script over one element that answers true or false.
    void runAction(int handle, const QString &script, const QObject *receiver,
                   std::function<void(bool)> done);
    // Marks the view busy until the navigation just requested finishes.
    void ExpectLoad(bool sameDocument);
    void navigateNow(const QUrl &url);
    void load(const QUrl &url);
    // Starts the navigation that waited for the one before it; false without one.
    bool issueQueued();
    void GoToHistory(int offset);
    void OnLoadFinished(bool ok);
    void releaseFreedHeap();
    void OnNewWindow(const QUrl &url);

    QPointer<QWebEngineView> m_view;
    QPointer<Page> m_page;
    QTimer *m_startWatch = nullptr;
    bool m_busy = false;
    bool m_sameDocument = false; // the pending navigation only moves to a fragment
    QUrl m_requested;            // navigated to, not yet shown
    QUrl m_queued;               // asked for while m_requested was not shown yet
    QTimer *m_queueWatch = nullptr;
    std::function<void()> m_afterRenderer; // waits for a stuck renderer to go
    QTimer *m_rendererWatch = nullptr;
    int m_superseded = 0; // ends of navigations a queued one replaced, still to come
    bool m_silent = false;
    std::shared_ptr<Health> m_health = std::make_shared<Health>();
};

} // namespace dh
