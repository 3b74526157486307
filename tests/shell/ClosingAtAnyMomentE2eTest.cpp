// Closing a search window at any moment of its work, then ending the program
// by closing the start window. Each moment runs in a child copy of this test
// program that is set up as main() sets up the program: the window is brought
// to the moment, closed (a close during a run is refused, as the user sees),
// then the start window closes, and the child's event loop must end by
// itself with nothing run on a deleted window (the sanitizer build checks).
#include "net/BrowserView.h"
#include "search/ListFile.h"
#include "search/ResultListModel.h"
#include "search/ResultListPanel.h"
#include "search/SearchDriver.h"
#include "search/SearchWindow.h"
#include "shell/ProgramWindows.h"
#include "shell/StartWindow.h"
#include "support/TestServer.h"
#include "support/Wait.h"
#include "ui/Messages.h"
#include "util/Settings.h"
#include "util/SqliteDb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace dh;

namespace {

const QString kRefused = QStringLiteral("正在搜索分析，停止以后才能关闭窗口！");
// A page whose script spins once it has loaded: every read of it waits.
const QString kSpinning = QStringLiteral(
    "<html><head><title>busy</title></head><body><a href='/docs/a.pdf'>a</a><script>"
    "window.addEventListener('load', function () { setTimeout(function () {"
    "document.title = 'spinning'; var x = 0; while (true) { x++; } }, 0); });</script></body></html>");
// A result page whose next link leads to a page that takes a minute to answer.
const QString kFirstPage = QStringLiteral("<html><body><ul><li class='g'><a href='/docs/one.pdf'>one</a>"
                                          "<span>[PDF]</span></li></ul><a id='pnnext' href='/slow.html'>"
                                          "下一页</a></body></html>");

struct Moment {
    const char *name;
    bool closeAccepted; // a window that runs a batch, an add-all run, an analysis or an import refuses
};
const Moment kMoments[] = {{"load", true},    {"script", true},    {"save", true},   {"pause", false},
                           {"addall", false}, {"analysis", false}, {"import", false}};

bool acceptedAt(const QString &moment) {
    for (const Moment &m : kMoments)
        if (moment == QLatin1String(m.name))
            return m.closeAccepted;
    return false;
}

template <class T> T *control(QWidget *w, const char *name) {
    return w->findChild<T *>(QString::fromUtf8(name));
}

// Waits for the title the spinning page sets once its script runs.
void waitSpinning(SearchWindow *w, const QString &url) {
    bool spinning = false;
    QObject::connect(w->View(), &BrowserView::titleChanged, w, [&spinning](const QString &title) {
        spinning = spinning || title == QLatin1String("spinning");
    });
    w->View()->Navigate(url);
    ASSERT_TRUE(WaitUntil([&] { return spinning; }, 120000));
}

QString endlessListFile(const QString &folder) {
    const QString path = folder + QStringLiteral("/endless.hvls");
    SqliteDb db;
    EXPECT_TRUE(db.open(path, SqliteDb::Open::CreateIfMissing).ok());
    EXPECT_TRUE(
        db.exec(QStringLiteral(
                    "CREATE VIEW 导出表 AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                    "SELECT i AS id, 'http://x/' || i AS L0, 't' AS L1, '' AS L2, '' AS L3, '' AS L4 FROM n"))
            .ok());
    return path;
}

} // namespace

// The child: DH_CLOSE_MOMENT names the moment.
TEST(ClosingChild, DISABLED_CloseThenEndTheProgram) {
    const QString moment = qEnvironmentVariable("DH_CLOSE_MOMENT");
    ASSERT_FALSE(moment.isEmpty());
    test::TestServer server;
    ASSERT_TRUE(server.Start());
    test::DocumentOptions slow = test::DocumentOptions::Html(QStringLiteral("<html>late</html>"));
    slow.headerDelayMs = 60000;
    server.AddDocument(QStringLiteral("/slow.html"), slow);
    server.AddDocument(QStringLiteral("/busy.html"), test::DocumentOptions::Html(kSpinning));
    server.AddDocument(QStringLiteral("/first.html"), test::DocumentOptions::Html(kFirstPage));
    test::SerpConfig serp;
    serp.resultsPerPage = 2;
    serp.pages = 2;
    server.SetSearchConfig(test::Engine::Web, serp);
    Settings::Write(Keys::AskSaveLocation, 0);
    Messages::SetModalHook([](QDialog *) { return 1; }); // the save location dialog, accepted as shown

    // As main() does.
    StartWindow start;
    WireWindows(&start);
    start.StartUp();
    auto *webButton = control<QPushButton>(&start, "Command1");
    ASSERT_TRUE(WaitUntil([&] { return webButton->isEnabled(); }, 10000));
    webButton->click();
    QPointer<SearchWindow> w = start.WebSearch();
    ASSERT_TRUE(w);
    control<QLineEdit>(w, "Text3")->setText(server.WebSearchBase() + QStringLiteral("?"));
    control<QRadioButton>(w, "Option7")->click();
    control<QPlainTextEdit>(w, "Text1")->setPlainText(QStringLiteral("a\nb"));
    control<QComboBox>(w, "Combo1")->setEditText(QStringLiteral("0"));
    ASSERT_TRUE(WaitUntil([&] { return !w->View()->IsBusy(); }, 30000));

    QTemporaryDir files;
    const QString saved = files.filePath(QStringLiteral("page.htm"));
    if (moment == QLatin1String("load")) {
        w->View()->Navigate(server.Url(QStringLiteral("/slow.html")));
        SleepFor(300);
        ASSERT_TRUE(w->View()->IsBusy());
    } else if (moment == QLatin1String("script")) {
        waitSpinning(w, server.Url(QStringLiteral("/busy.html")));
        control<QPushButton>(w, "Command9")->click();
        SleepFor(300);
    } else if (moment == QLatin1String("save")) {
        waitSpinning(w, server.Url(QStringLiteral("/busy.html")));
        Messages::QueueAnswer(saved); // should the save dialog come
        control<QAction>(w, "menu网页源码保存到")->trigger();
        SleepFor(300);
    } else if (moment == QLatin1String("pause")) {
        control<QComboBox>(w, "Combo1")->setEditText(QStringLiteral("100"));
        control<QPushButton>(w, "Command1")->click();
        ASSERT_TRUE(
            WaitUntil([&] { return w->Driver()->CurrentPhase() == SearchDriver::Phase::Pausing; }, 30000));
    } else if (moment == QLatin1String("addall")) {
        w->View()->Navigate(server.Url(QStringLiteral("/first.html")));
        ASSERT_TRUE(WaitUntil([&] { return !w->View()->IsBusy(); }, 30000));
        control<QPushButton>(w, "Command4")->click();
        ASSERT_TRUE(WaitUntil(
            [&] { return w->Driver()->CurrentPhase() == SearchDriver::Phase::WaitingForPage; }, 30000));
    } else if (moment == QLatin1String("analysis")) {
        QList<ResultRow> rows;
        for (int i = 0; i < 300000; ++i)
            rows.append({QStringLiteral("http://h.example/%1.pdf").arg(i), QStringLiteral("t%1").arg(i),
                         QStringLiteral("pdf"), QString(), QString(), QString(), QString()});
        w->ListPanel()->model()->AddPrepared(ResultListModel::Prepare(std::move(rows)));
        w->RunAnalysis(SearchWindow::AnalysisSet::All);
        SleepFor(300);
        ASSERT_TRUE(w->AnalysisRunning());
    } else if (moment == QLatin1String("import")) {
        w->ImportListFile(endlessListFile(files.path()));
        SleepFor(300);
        ASSERT_TRUE(w->ImportRunning());
    } else {
        FAIL() << "no such moment: " << moment.toStdString();
    }

    Messages::Clear();
    const bool accepted = w->close();
    EXPECT_EQ(accepted, acceptedAt(moment));
    if (!accepted) {
        ASSERT_TRUE(Messages::Last());
        EXPECT_EQ(Messages::Last()->text, kRefused);
    }
    // The user ends the program; its event loop must end by itself.
    QTimer::singleShot(200, &start, [&start] { start.close(); });
    QTimer::singleShot(120000, qApp, [] {
        std::fprintf(stderr, "the program did not end\n");
        std::_Exit(3);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(QFileInfo::exists(saved));
    if (accepted) {
        EXPECT_TRUE(Messages::Shown().isEmpty());
    }
    std::printf("the program ended at the moment %s\n", qPrintable(moment));
}

class ClosingAtAnyMoment : public ::testing::TestWithParam<Moment> {};

TEST_P(ClosingAtAnyMoment, TheWindowGoesAndTheProgramEnds) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DH_TEST_HOME"), home.path());
    env.insert(QStringLiteral("DH_CLOSE_MOMENT"), QString::fromLatin1(GetParam().name));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClosingChild.DISABLED_CloseThenEndTheProgram"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("the program ended at the moment ") +
                                QString::fromLatin1(GetParam().name)))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Sanitizer"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moments, ClosingAtAnyMoment, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment> &info) {
                             return std::string(info.param.name);
                         });
