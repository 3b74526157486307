// Memory over a long batch: a web search window runs one search of 1 000
// result pages (10 hits each) against the local search server, paging by its
// next links as a real batch does (program time runs 50 times faster, so the
// one-second settle after each click takes 20 ms). The resident memory of the
// program, and of the program with its engine processes, is printed at page
// 100 and at page 1 000. Run under a display (xvfb-run).
//   bench_batch_memory [pages]      (default 1000)
// Last line: "pages: N, rows R, RSS at page 100: A MB, at page N: B MB (+D MB); with the engine: ..."
#include "net/BrowserView.h"
#include "net/WebSession.h"
#include "search/ResultListModel.h"
#include "search/ResultListPanel.h"
#include "search/SearchDriver.h"
#include "search/SearchWindow.h"
#include "support/TestServer.h"
#include "support/Wait.h"
#include "ui/Messages.h"
#include "util/Clock.h"
#include "util/ProgramSettings.h"
#include "util/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace dh;

namespace {

// Resident memory of one process in MB, from /proc.
double rssMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

qint64 parentOf(const QString &pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// The program and every process below it (the engine's zygote and renderers).
double treeRssMb(qint64 root) {
    QList<qint64> tree{root};
    bool grew = true;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    while (grew) {
        grew = false;
        for (const QString &entry : all) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (number && !tree.contains(pid) && tree.contains(parentOf(entry))) {
                tree.append(pid);
                grew = true;
            }
        }
    }
    double sum = 0;
    for (const qint64 pid : tree)
        sum += rssMb(pid);
    return sum;
}

} // namespace

int main(int argc, char **argv) {
    const int pages = argc > 1 ? std::max(100, atoi(argv[1])) : 1000;
    WebSession::PrepareProcess();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Settings::UseFile(home.path() + QStringLiteral("/settings.ini"));
    ProgramSettings::Instance().SetAskSaveLocation(false);
    Messages::SetScripted(true);

    test::TestServer server;
    if (!server.Start())
        return 1;
    test::SerpConfig serp;
    serp.resultsPerPage = 10;
    serp.pages = pages;
    server.SetSearchConfig(test::Engine::Web, serp);

    auto *window = new SearchWindow(Engine::Web);
    window->resize(1400, 900);
    window->show();
    window->findChild<QLineEdit *>(QStringLiteral("Text3"))
        ->setText(server.WebSearchBase() + QStringLiteral("?"));
    window->findChild<QRadioButton *>(QStringLiteral("Option7"))->click();
    window->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("solar"));
    for (const char *name : {"Check8", "Check9", "Check10", "Check11"})
        window->findChild<QCheckBox *>(QString::fromUtf8(name))->setChecked(false);
    window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(QStringLiteral("0"));
    WaitUntil([&] { return !window->View()->IsBusy(); }, 30000);

    const qint64 pid = QCoreApplication::applicationPid();
    int loaded = 0;
    double rss100 = 0, tree100 = 0, rssLast = 0, treeLast = 0;
    QElapsedTimer clock;
    QObject::connect(window->View(), &BrowserView::documentComplete, window, [&](const QString &url) {
        if (!url.contains(QLatin1String("/search?")))
            return;
        ++loaded;
        if (loaded == 100) {
            rss100 = rssMb(pid);
            tree100 = treeRssMb(pid);
        }
        if (loaded == pages) {
            rssLast = rssMb(pid);
            treeLast = treeRssMb(pid);
        }
        if (loaded % 100 == 0)
            std::printf("page %4d: program %.1f MB, %lld rows, %.0f s\n", loaded, rssMb(pid),
                        qint64(window->ListPanel()->model()->Count()), double(clock.elapsed()) / 1000.0);
        std::fflush(stdout);
    });
    Clock::SetSpeed(50);
    clock.start();
    window->Driver()->BatchClicked();
    WaitUntil([&] { return !window->Busy(); }, -1);
    Clock::SetSpeed(1);

    const int rows = window->ListPanel()->model()->Count();
    std::printf("pages: %d, rows %d, RSS at page 100: %.1f MB, at page %d: %.1f MB (%+.1f MB); "
                "with the engine: %.1f MB, %.1f MB (%+.1f MB); %.0f s\n",
                loaded, rows, rss100, pages, rssLast, rssLast - rss100, tree100, treeLast, treeLast - tree100,
                double(clock.elapsed()) / 1000.0);
    delete window;
    return loaded >= pages ? 0 : 1;
}
