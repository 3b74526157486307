// Times the import of a 100 000-row list file: the reader alone, the reader
// plus adding the rows to a key-indexed in-memory list, the search window's
// own import (shown window, progress panel, list and label), and the sqlite3
// command-line shell dumping the same table, for comparison. Also times
// single committed appends (the auto-save path of a search) and 200 000 rows
// added one by one to a shown result list while the event loop runs.
// Targets: the window's import at most 3 x the shell's time; 200 000 rows at most 1 s.
// Last line: "import 100000 rows: window X ms, sqlite3 Y ms, ratio Z".
#include "search/ListFile.h"
#include "search/ResultListModel.h"
#include "search/ResultListPanel.h"
#include "search/SearchWindow.h"
#include "support/FakeBrowserView.h"
#include "support/Wait.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace dh;

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 10;
constexpr int kAppends = 200;

bool MakeFile(const QString &path) {
    SqliteDb db;
    if (!OpenListFile(db, path) || !db.exec(QStringLiteral("BEGIN")))
        return false;
    const QString title = QString::fromUtf8("机器学习在文献检索中的应用研究与数据库系统设计 第");
    for (int i = 0; i < kRows; ++i) {
        const QString url = QStringLiteral("https://example.org/library/papers/%1/document.pdf").arg(i);
        if (!AppendListRecord(db, url, title + QString::number(i), QStringLiteral("PDF"),
                              QStringLiteral("/home/user/Downloads/12345/")))
            return false;
    }
    return bool(db.exec(QStringLiteral("COMMIT")));
}

double Ms(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Messages::SetScripted(true); // the import's closing message is read, not shown
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.hvls"));
    QElapsedTimer timer;
    timer.start();
    if (!MakeFile(path)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(path));
        return 1;
    }
    std::printf("created %d rows in one transaction: %.1f ms\n", kRows, Ms(timer));

    double readBest = 1e18, importBest = 1e18, shellBest = 1e18;
    qsizetype listed = 0;
    for (int run = 0; run < kRuns; ++run) {
        timer.start();
        QList<ListRecord> records;
        const ListFileStatus status = ReadListFile(path, records);
        const double read = Ms(timer);
        if (!status || records.size() != kRows) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(status.message));
            return 1;
        }
        // The window's share: key index with duplicate skip, rows kept in order.
        QHash<QString, qsizetype> index;
        QList<ListRecord> rows;
        index.reserve(records.size());
        rows.reserve(records.size());
        for (const ListRecord &r : std::as_const(records)) {
            if (index.contains(r.url))
                continue;
            index.insert(r.url, rows.size());
            rows.append(r);
        }
        listed = rows.size();
        readBest = std::min(readBest, read);
        importBest = std::min(importBest, Ms(timer));
    }

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!shell.isEmpty()) {
        for (int run = 0; run < kRuns; ++run) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            timer.start();
            process.start(shell, {path, ListFileSelectStatement});
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                std::fprintf(stderr, "sqlite3 failed\n");
                return 1;
            }
            shellBest = std::min(shellBest, Ms(timer));
        }
    }

    // Committed appends one by one, as a search writes them.
    const QString appendPath = dir.filePath(QStringLiteral("append.hvls"));
    AutoSaveList list;
    list.open(appendPath);
    timer.start();
    for (int i = 0; i < kAppends; ++i)
        list.append(QStringLiteral("https://example.org/a/%1.pdf").arg(i), QStringLiteral("title"),
                    QStringLiteral("PDF"), QString());
    const double appendMs = Ms(timer) / kAppends;
    const qint64 appended = list.written();
    list.close();

    std::printf("rows: %d, listed after duplicate skip: %lld (best of %d runs)\n", kRows,
                static_cast<long long>(listed), kRuns);
    std::printf("reader, all records:            %8.1f ms\n", readBest);
    std::printf("reader + key-indexed list:      %8.1f ms\n", importBest);
    if (shell.isEmpty()) {
        std::printf("sqlite3 shell:                  not found\n");
    } else {
        std::printf("sqlite3 shell \"%s\" > null: %8.1f ms\n", qPrintable(ListFileSelectStatement),
                    shellBest);
        std::printf("ratio import / shell:           %8.2f  (target <= 3)\n", importBest / shellBest);
    }
    std::printf("committed append:               %8.3f ms each (%lld of %d)\n", appendMs,
                static_cast<long long>(appended), kAppends);
    // The search window's own import, shown on screen.
    SearchWindow window(Engine::Web, new test::FakeBrowserView);
    window.resize(1400, 900);
    window.show();
    WaitUntil([] { return false; }, 300); // let it paint once
    ResultListModel *model = window.ListPanel()->model();
    double windowBest = 1e18;
    int windowRows = 0;
    for (int run = 0; run < kRuns; ++run) {
        model->Clear();
        YieldEvents();
        timer.start();
        window.ImportListFile(path);
        const double ms = Ms(timer);
        windowRows = model->Count();
        windowBest = std::min(windowBest, ms);
    }
    const QString message = Messages::Last() ? Messages::Last()->text : QString();
    std::printf("search window import: %8.1f ms (%d rows; \"%s\")\n", windowBest, windowRows,
                qPrintable(message));

    // 200 000 rows found one by one into the shown list, the event loop running every 100 rows.
    model->Clear();
    YieldEvents();
    QLabel *label = window.findChild<QLabel *>(QStringLiteral("Label1"));
    timer.start();
    for (int i = 0; i < 200000; ++i) {
        model->加入LV1(QStringLiteral("found title %1").arg(i),
                       QStringLiteral("https://example.org/f/%1.pdf").arg(i),
                       QStringLiteral("https://www.google.com/search?q=x&start=%1").arg(i / 10 * 10),
                       QStringLiteral("PDF"), QString(), QString());
        if (i % 100 == 99)
            YieldEvents();
    }
    window.ListPanel()->UpdateCount();
    YieldEvents();
    const double addMs = Ms(timer);
    std::printf("200000 rows added to the shown list: %8.1f ms (label %s, view rows %d)\n", addMs,
                qPrintable(label ? label->text() : QString()), model->rowCount());

    const double ratio = shell.isEmpty() ? 0 : windowBest / shellBest;
    std::printf("targets: window import <= 3 x shell %s; 200000 rows <= 1 s %s\n",
                ratio <= 3.0 ? "met" : "NOT met", addMs <= 1000.0 ? "met" : "NOT met");
    std::printf("import 100000 rows: window %.0f ms, sqlite3 %.0f ms, ratio %.2f\n", windowBest, shellBest,
                ratio);
    return 0;
}
