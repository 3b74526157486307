#pragma once
// The browser view as the search windows and the login area use it. The real
// view is WebBrowserView (over QtWebEngine); tests of the drivers use a fake
// with the same interface.
//
// Reading a page runs a script in it, and scripts answer when the page's
// thread gets to them: every read answers later, on the event loop, through
// its callback. A callback never runs after its receiver or the view is gone,
// and never inside the call that asked for it.
#include "net/PageSnapshot.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace dh {

// How long a page may take to answer a read or a click before it counts as stuck.
inline constexpr int kScriptTimeoutMs = 10000;

class BrowserView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BrowserView() override = default;

    virtual QWidget *Widget() = 0; // the widget to place in a window, or null (fakes)
    virtual void Navigate(const QString &address) = 0;
    virtual void Reload() = 0;
    virtual void Back() = 0;    // failures are ignored
    virtual void Forward() = 0; // failures are ignored
    virtual bool IsBusy() const = 0;
    virtual QString CurrentUrl() const = 0;
    // Script alert/confirm/prompt swallowed while on.
    virtual void SetSilent(bool on) = 0;
    virtual bool IsSilent() const = 0;

    // The current document; an invalid snapshot when the page did not answer in time.
    virtual void Snapshot(const QObject *receiver, std::function<void(const PageSnapshot &)> done,
                          int timeoutMs = kScriptTimeoutMs) = 0;
    virtual void Inputs(const QObject *receiver, std::function<void(const QList<SnapInput> &)> done,
                        int timeoutMs = kScriptTimeoutMs) = 0;
    // A handle for the element, or -1.
    virtual void ElementById(const QString &id, const QObject *receiver, std::function<void(int)> done,
                             int timeoutMs = kScriptTimeoutMs) = 0;
    // Handles come from the latest Snapshot/Inputs/ElementById; `done` (may be
    // empty) tells whether the element was there and took it.
    virtual void Click(int handle, const QObject *receiver, std::function<void(bool)> done = {}) = 0;
    virtual void SetValue(int handle, const QString &value, const QObject *receiver,
                          std::function<void(bool)> done = {}) = 0;

signals:
    void statusTextChanged(const QString &text);
    void titleChanged(const QString &title);
    // The top-level document finished loading (frames do not count).
    void documentComplete(const QString &url);
    // The view stopped being busy without a document: a navigation that never
    // started a load, or a page whose renderer went away.
    void loadAbandoned();
    // A page asked for a new window; the view has already loaded it in place.
    void newWindowRequested(const QString &url);
};

} // namespace dh
