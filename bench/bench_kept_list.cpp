// The kept download list: handing 100 000 items to the download window as an
// analysis run does (one hand-off and one turn of the event loop a row), with
// the kept list on and off (held by another holder, so the window keeps its
// list in memory), best of three rounds each, side by side; then six running
// transfers for 10 s against the local server in a shown window that lists
// 100 000 more items: the writes they cost and how many ticks a 100 ms timer
// kept. Targets: the hand-off within 1.5 x of the time without the kept list;
// at most one write a second; at least 90 % of the ticks.
#include "download/DownloadWindow.h"
#include "download/KeptList.h"
#include "net/WebSession.h"
#include "shell/ProgramWindows.h"
#include "support/TestServer.h"
#include "support/Wait.h"
#include "ui/WindowHub.h"
#include "util/FileHelpers.h"
#include "util/ProgramSettings.h"
#include "util/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace dh;

namespace {

constexpr int kItems = 100000;

// Milliseconds from the first hand-off until the list is written (when kept).
double handOff(bool kept, const QString &folder, int *writes) {
    std::unique_ptr<KeptList> holder;
    if (!kept) {
        holder = std::make_unique<KeptList>(ProgramFolder());
        holder->Open();
    }
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kItems; ++i) {
        WindowHub::HandOff({QStringLiteral("http://host.example/dir/doc%1.pdf").arg(i),
                            QStringLiteral("文档 %1").arg(i), QStringLiteral("pdf"), folder,
                            QStringLiteral("http://host.example/list")});
        YieldEvents();
    }
    DownloadWindow *window = DownloadWindow::Instance();
    window->Kept()->Flush();
    const double ms = clock.nsecsElapsed() / 1e6;
    *writes = window->Kept()->Writes();
    window->Model()->Clear();
    window->Kept()->Flush();
    delete window;
    holder.reset();
    QFile::remove(QDir(ProgramFolder()).filePath(QStringLiteral("downloads.sqlite")));
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WebSession::PrepareProcess();
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Settings::UseFile(data.filePath(QStringLiteral("settings.ini")));
    WireWindows(nullptr);
    const QString folder = data.filePath(QStringLiteral("docs/"));

    double on = 1e300, off = 1e300;
    int writes = 0;
    for (int round = 0; round < 3; ++round) {
        int w = 0;
        off = std::min(off, handOff(false, folder, &w));
        const double t = handOff(true, folder, &w);
        if (t < on) {
            on = t;
            writes = w;
        }
    }
    std::printf("hand-off of %d items: kept list on %.0f ms (%d writes), off %.0f ms, ratio %.2f\n", kItems,
                on, writes, off, on / off);
    std::fflush(stdout);

    dh::test::TestServer server;
    if (!server.Start())
        return 1;
    auto *window = new DownloadWindow;
    ProgramSettings::Instance().SetSizeLimitMb(100);
    window->SetMethod(2);
    window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(5);
    for (int i = 0; i < 6; ++i) {
        dh::test::DocumentOptions slow;
        slow.size = 4 * 1024 * 1024;
        slow.bytesPerSecond = 300 * 1024;
        const QString path = QStringLiteral("/slow%1.pdf").arg(i);
        server.AddDocument(path, slow);
        window->Model()->加入下载列表(server.DocumentUrl(path), QStringLiteral("slow%1").arg(i),
                                      QStringLiteral("pdf"), folder, {});
    }
    for (int i = 0; i < kItems; ++i)
        window->Model()->加入下载列表(QStringLiteral("http://later.example/doc%1.pdf").arg(i),
                                      QStringLiteral("later %1").arg(i), QStringLiteral("pdf"), folder, {});
    window->show();
    window->StartDownloading();
    WaitUntil([&] { return window->Model()->CountInState(ItemState::Downloading) == 6; }, 10000);
    SleepFor(1500);
    const int before = window->Kept()->Writes();
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] { ++ticks; });
    probe.start(100);
    QElapsedTimer clock;
    clock.start();
    SleepFor(10000);
    probe.stop();
    const int during = window->Kept()->Writes() - before;
    const int expected = int(clock.elapsed() / 100);
    std::printf("six running transfers for %.1f s among %d items: %d writes of the kept list, "
                "100 ms timer kept %d of %d ticks (%.0f %%), %d running\n",
                clock.elapsed() / 1000.0, window->Model()->Count(), during, ticks, expected,
                100.0 * ticks / std::max(1, expected), window->Model()->CountInState(ItemState::Downloading));
    window->StopDownloading();
    delete window;
    return 0;
}
