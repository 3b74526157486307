#pragma once
// The controller of a search window, as a state machine: it loads the search
// addresses one after another into the browser view, pages through the
// results by the next-page link, lets the extractors fill the result list and
// paces it all with the user's delay. It moves only on the view's signals (a
// load finished, a script answer) and on its own timer (the pauses, the
// settle after a click, the limits of a page wait). A stop press is honoured
// at once by the step that runs; Cancel() ends everything without another step.
#include "search/PageExtractor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;

namespace dh {

class BrowserView;

// What the driver needs from its window.
class SearchHost {
public:
    virtual ~SearchHost() = default;
    virtual int DelaySeconds() const = 0; // Combo1, read anew at every check
    virtual ExtractOptions ExtractionOptions() const = 0;
    virtual QString ChooseBase() = 0; // SelectBase; the result becomes the current base
    virtual QStringList KeywordGroups() const = 0;
    virtual QStringList Types() const = 0;
    virtual QString BuildUrl(const QString &base, const QString &group, const QString &type) const = 0;
    virtual bool PromptForSaveLocation() const = 0; // the save-folder prompt setting is 1
    virtual void ShowSaveLocationDialog() = 0;
    virtual void AddRow(const QString &title, const QString &url, const QString &pageAddress,
                        const QString &type, const QString &folder, const QString &lastColumn) = 0;
    virtual void RowsChanged() = 0; // rewrite the row count
    virtual void FitColumns() = 0;  // AutoSizeColumns(-2)
    virtual QString DefaultFolder() const = 0;
    // A short note about the page just read (empty: clear it).
    virtual void PageNote(const QString &text) = 0;
};

// Where a batch stopped at a block page, so that it can go on from there.
struct BatchPlace {
    QStringList groups; // the keyword groups and types of that batch
    QStringList types;
    int group = 0;   // index into groups
    int type = 0;    // index into types
    QString address; // the last result page read of that search, or its first address
};

enum class SearchTask { Batch, AddAll, AddThisPage };
enum class SearchOutcome {
    Done,      // every search, every page
    Stopped,   // the user's stop press
    Blocked,   // an unusual-traffic page
    Cancelled, // Cancel(): the window closed
};

class SearchDriver : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        Opening,        // a search address (or the blank page, the base) loads: 30 s at most
        Pausing,        // the Combo1 delay
        Reading,        // the page's script is asked for the page
        Clicking,       // the next-page link is clicked
        Settling,       // one second after the click
        WaitingForPage, // the next page loads: 60 s at most
    };
    Q_ENUM(Phase)

    SearchDriver(BrowserView *view, SearchHost *host, QObject *parent = nullptr);

    void BatchClicked();  // Command1: start, or ask the batch to stop
    void AddAllClicked(); // Command4: start, or ask the add-all run to stop
    void AddThisPage();   // Command9
    // Ends whatever runs at once: no further step, no further read.
    void Cancel();

    // Reads the page now shown and adds its rows; `then` gets what was read.
    void ExtractPageLinks(std::function<void(const PageSnapshot &)> then = {});

    Phase CurrentPhase() const { return m_phase; }
    bool BatchRunning() const { return m_run.batch; }
    bool AddAllRunning() const { return m_run.addAll; }
    bool Running() const { return m_run.batch || m_run.addAll; }
    bool Captcha() const { return m_captcha; }
    // The done list (Text2) as the batch wrote it.
    QString DoneText() const { return m_doneText; }
    // Where the last batch was stopped by a block page, if it was.
    const std::optional<BatchPlace> &BlockedPlace() const { return m_blocked; }
    void ForgetBlockedPlace() { m_blocked.reset(); }

signals:
    // running: the button shows its stop caption; stopping: disabled until the run ends.
    void batchButtonChanged(bool running, bool enabled);
    void addAllButtonChanged(bool running, bool enabled);
    void doneTextChanged(const QString &text);
    void phaseChanged(SearchDriver::Phase phase);
    // One per task started, when it has ended.
    void finished(SearchTask task, SearchOutcome outcome);

private:
    // One batch, or one add-all run alone; both ask to stop by their own buttons.
    struct Run {
        bool batch = false;
        bool addAll = false;
        bool batchStop = false;
        bool addAllStop = false;
        QString base;
        QStringList groups;
        QStringList types;
        std::optional<BatchPlace> resume;
        int group = 0;
        int type = 0;
        QString url; // the running search's first address
    };

    // Every wait: `done` ends it as planned, `abort` cuts it short; both are
    // tested on the view's signals, on a stop press and on the timer.
    struct Wait {
        qint64 start = 0;
        qint64 limit = -1;              // program ms; -1: none
        std::function<qint64()> length; // a pause: its length, read anew at every check
        std::function<bool()> done;
        std::function<bool()> abort;
        std::function<void(bool ended)> then; // false: aborted or past its limit
    };

    void enter(Phase phase);
    void wait(Phase phase, Wait wait);
    void check();
    // Tests the running wait soon (a stop press, a load).
    void poke();
    // A continuation of this step only: it is dropped once the run moved on or was cancelled.
    template <class F> auto step(F next) {
        return [this, at = m_step, next = std::move(next)](auto &&...args) {
            if (at == m_step)
                next(std::forward<decltype(args)>(args)...);
        };
    }

    void 打开谷歌搜索网页(const QString &address, std::function<void()> then);
    void 延时(std::function<bool()> abort, std::function<void(bool)> then);
    void read(bool fresh, std::function<void(const PageSnapshot &)> then);
    // What a read gives: rows, the block-page flag, the page note.
    void take(const PageSnapshot &page, bool current);
    bool batchAborted() const { return m_run.batch && m_run.batchStop; }
    bool addAllAborted() const { return m_run.addAllStop || batchAborted(); }

    // The batch.
    void beginGroup();
    void beginSearch();
    void afterSearch();
    void endGroup();
    void endBatch();
    // The add-all run, alone or inside a batch: 下一页 until there is none.
    void startAddAll();
    void 下一页();
    void clickedNext();
    void pageArrived();
    void endAddAll();
    void finishRun(SearchTask task);

    QString extractionFolder() const;
    void appendDone(const QString &text);

    BrowserView *m_view;
    SearchHost *m_host;
    QTimer *m_timer;
    Phase m_phase = Phase::Idle;
    quint64 m_step = 0;       // rises at every phase change
    quint64 m_generation = 0; // rises at every Cancel()
    Run m_run;
    Wait m_wait;
    bool m_captcha = false;
    bool m_loadSeen = false; // a document completed since the last navigation or click
    quint64 m_loads = 0;     // documents completed, counted
    QString m_doneText;
    // The page read last and what was read from it: one read of an unchanged
    // page serves the steps that follow each other.
    PageSnapshot m_lastRead;
    bool m_lastReadFresh = false;
    QElapsedTimer m_lastReadAge;
    QString m_lastGoodPage; // last result page (not a block page) of the running search
    std::optional<BatchPlace> m_blocked;
};

} // namespace dh
