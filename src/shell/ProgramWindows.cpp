#include "shell/ProgramWindows.h"

#include "about/AboutWindow.h"
#include "about/RightsHelpWindow.h"
#include "about/UsageWindow.h"
#include "download/DownloadWindow.h"
#include "shell/MachinePreparation.h"
#include "shell/OptionsDialog.h"
#include "shell/StartWindow.h"
#include "tools/CacheViewerWindow.h"
#include "tools/SaveLocationDialog.h"
#include "ui/DesktopHelpers.h"
#include "ui/Messages.h"
#include "ui/WindowHub.h"
#include "util/AppInfo.h"

#include <QPointer>
#include <QTreeView>

namespace dh {
namespace {

// The dialog belongs to this call, not to the caller's stack frame: a caller
// that goes away while the dialog is open takes it along safely.
template <class Dialog, class... Args> void showModal(QWidget *caller, Args &&...args) {
    QPointer<Dialog> dialog = new Dialog(std::forward<Args>(args)..., caller);
    Messages::RunModal(dialog);
    delete dialog.data();
}

void wireStartWindow(StartWindow *start) {
    const QPointer<StartWindow> self(start);
    WindowHub::Register(WindowHub::Action::ShowStartWindow, [self](QWidget *) {
        if (!self)
            return;
        self->show();
        self->raise();
    });
    WindowHub::Register(WindowHub::Action::ShowWebSearch, [self](QWidget *) {
        if (self)
            self->OpenWebSearch();
    });
}

void wireDownloadWindow() {
    WindowHub::SetHandOff([](const HandOffItem &item) {
        return DownloadWindow::EnsureInstance()->Model()->加入下载列表(item.address, item.title, item.type,
                                                                       item.folder, item.referrer);
    });
    WindowHub::SetShowDownloads([](bool restore) {
        DownloadWindow *w = DownloadWindow::Instance();
        if (!w)
            return;
        w->View()->viewport()->update();
        if (restore && w->isMinimized())
            w->showNormal();
        else if (!w->isVisible())
            w->show();
    });
    WindowHub::Register(WindowHub::Action::ShowDownloadWindow, [](QWidget *) {
        DownloadWindow *w = DownloadWindow::EnsureInstance();
        w->show();
        w->raise();
    });
}

void wireDialogs() {
    WindowHub::Register(WindowHub::Action::OpenOptions,
                        [](QWidget *caller) { showModal<OptionsDialog>(caller); });
    WindowHub::Register(WindowHub::Action::OpenAbout,
                        [](QWidget *caller) { showModal<AboutWindow>(caller); });
    WindowHub::Register(WindowHub::Action::OpenUsage,
                        [](QWidget *caller) { showModal<UsageWindow>(caller); });
    WindowHub::Register(WindowHub::Action::OpenRightsHelp, [](QWidget *caller) {
        QString description = Machine().description;
        if (description.isEmpty())
            description = OsDescription();
        showModal<RightsHelpWindow>(caller, ExecutableName(), description);
    });
    WindowHub::Register(WindowHub::Action::OpenCacheViewer,
                        [](QWidget *caller) { showModal<CacheViewerWindow>(caller); });
    WindowHub::SetCacheClearer(
        [](bool report, std::function<void()> done) { ClearWholeBrowserCache(report, std::move(done)); });
    WindowHub::SetSaveLocationAsker([](QWidget *caller) { return SaveLocationDialog::Ask(caller); });
}

} // namespace

void WireWindows(StartWindow *start) {
    wireStartWindow(start);
    wireDownloadWindow();
    wireDialogs();
}

} // namespace dh
