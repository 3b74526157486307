#include "net/WebSession.h"
#include "shell/ProgramWindows.h"
#include "shell/StartWindow.h"
#include "util/AppInfo.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    dh::WebSession::PrepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Docharvest"));
    QCoreApplication::setApplicationName(dh::AppTitle());
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("docharvest")); // the installed .desktop entry
    app.setQuitOnLastWindowClosed(false); // only the start window ends the program
    dh::StartWindow start;
    dh::WireWindows(&start);
    start.StartUp();
    return app.exec();
}
