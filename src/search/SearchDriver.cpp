#include "search/SearchDriver.h"

#include "net/BrowserView.h"
#include "ui/Messages.h"
#include "util/Clock.h"

#include <QTimer>

namespace dh {

namespace {
// A page read this recently, with no load since, is not read again.
constexpr qint64 kReadReuseMs = 2000;
// Real time between two checks of a pause: the user may change its length.
constexpr int kRecheckMs = 250;
const QString kUnreadable = QStringLiteral("本页结果无法识别");
const QString kResumeQuestion = QStringLiteral("上次批量搜索在验证页面中断，是否从中断处继续？");
const QString kBlank = QStringLiteral("about:blank");
} // namespace

SearchDriver::SearchDriver(BrowserView *view, SearchHost *host, QObject *parent)
    : QObject(parent), m_view(view), m_host(host), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SearchDriver::check);
    connect(m_view, &BrowserView::documentComplete, this, [this](const QString &) {
        m_loadSeen = true;
        ++m_loads;
        m_lastReadFresh = false;
        poke();
    });
    connect(m_view, &BrowserView::loadAbandoned, this, &SearchDriver::poke);
}

// --- the machinery ------------------------------------------------------------

void SearchDriver::enter(Phase phase) {
    ++m_step;
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}

void SearchDriver::wait(Phase phase, Wait wait) {
    enter(phase);
    m_wait = std::move(wait);
    m_wait.start = Clock::Now();
    poke();
}

void SearchDriver::poke() {
    if (m_wait.then)
        m_timer->start(0);
}

void SearchDriver::check() {
    if (!m_wait.then)
        return;
    const qint64 elapsed = Clock::Now() - m_wait.start;
    bool ended = false;
    bool over = m_wait.abort && m_wait.abort();
    qint64 left = -1; // program ms until the wait ends by time alone
    if (!over) {
        if (m_wait.done && m_wait.done()) {
            ended = true;
        } else if (m_wait.length) {
            left = m_wait.length() - elapsed;
            ended = left <= 0;
        } else if (m_wait.limit >= 0) {
            left = m_wait.limit - elapsed;
            over = left <= 0;
        }
    }
    if (!ended && !over) {
        if (left >= 0)
            m_timer->start(m_wait.length ? std::min(kRecheckMs, Clock::RealInterval(left))
                                         : Clock::RealInterval(left));
        return;
    }
    std::function<void(bool)> then = std::move(m_wait.then);
    m_wait = Wait();
    then(ended);
}

void SearchDriver::打开谷歌搜索网页(const QString &address, std::function<void()> then) {
    m_loadSeen = false;
    m_lastReadFresh = false;
    m_view->Navigate(address);
    Wait w;
    w.limit = Durations::PageLoadTimeout;
    w.done = [this] { return !m_view->IsBusy() || m_loadSeen || m_run.batchStop; };
    w.then = [then = std::move(then)](bool) { then(); };
    wait(Phase::Opening, std::move(w));
}

void SearchDriver::延时(std::function<bool()> abort, std::function<void(bool)> then) {
    Wait w;
    w.length = [this] { return qint64(m_host->DelaySeconds()) * Durations::Second; };
    w.abort = std::move(abort);
    w.then = std::move(then);
    wait(Phase::Pausing, std::move(w));
}

// --- reading ------------------------------------------------------------------

QString SearchDriver::extractionFolder() const {
    return m_host->PromptForSaveLocation() ? m_host->DefaultFolder() : QString();
}

void SearchDriver::appendDone(const QString &text) {
    m_doneText += text;
    emit doneTextChanged(m_doneText);
}

void SearchDriver::read(bool fresh, std::function<void(const PageSnapshot &)> then) {
    if (!fresh && m_lastReadFresh && !m_view->IsBusy() && m_lastReadAge.elapsed() < kReadReuseMs) {
        m_host->RowsChanged();
        if (then)
            then(m_lastRead);
        return;
    }
    const quint64 generation = m_generation;
    const quint64 loads = m_loads;
    m_view->Snapshot(this, [this, generation, loads, then = std::move(then)](const PageSnapshot &page) {
        if (generation != m_generation)
            return; // cancelled: nothing more is added
        // A page that loaded while the script ran may differ from what was read.
        take(page, loads == m_loads);
        if (then)
            then(page);
    });
}

void SearchDriver::take(const PageSnapshot &page, bool current) {
    auto sink = [this](const QString &title, const QString &url, const QString &pageAddress,
                       const QString &type, const QString &folder,
                       const QString &last) { m_host->AddRow(title, url, pageAddress, type, folder, last); };
    const ExtractResult result =
        dh::ExtractPageLinks(page, extractionFolder(), m_host->ExtractionOptions(), sink);
    if (result.captcha)
        m_captcha = true;
    else if (page.valid && !page.url.isEmpty() && page.url != kBlank)
        m_lastGoodPage = page.url;
    m_host->PageNote(result.unreadable ? kUnreadable : QString());
    m_host->RowsChanged();
    if (current) {
        m_lastRead = page;
        m_lastReadFresh = page.valid;
        m_lastReadAge.start();
    }
}

void SearchDriver::ExtractPageLinks(std::function<void(const PageSnapshot &)> then) {
    read(false, std::move(then));
}

void SearchDriver::AddThisPage() {
    if (m_host->PromptForSaveLocation())
        m_host->ShowSaveLocationDialog();
    read(true, [this](const PageSnapshot &) {
        m_host->FitColumns();
        emit finished(SearchTask::AddThisPage, SearchOutcome::Done);
    });
}

// --- the add-all run ------------------------------------------------------------

void SearchDriver::AddAllClicked() {
    if (m_run.addAll) {
        m_run.addAllStop = true;
        emit addAllButtonChanged(true, false);
        m_host->FitColumns();
        poke();
        return;
    }
    // Between two searches of a batch: the batch pages on its own.
    if (m_run.batch)
        return;
    m_run = Run();
    m_run.addAll = true;
    emit addAllButtonChanged(true, true);
    if (m_host->PromptForSaveLocation())
        m_host->ShowSaveLocationDialog();
    if (!m_run.addAll)
        return; // cancelled while the dialog was open
    m_captcha = false;
    下一页();
}

void SearchDriver::startAddAll() {
    m_run.addAll = true;
    m_run.addAllStop = false;
    emit addAllButtonChanged(true, true);
    下一页();
}

// Reads the page, follows its next link and waits for the page it leads to.
void SearchDriver::下一页() {
    if (m_run.addAllStop || m_captcha || batchAborted()) {
        endAddAll();
        return;
    }
    enter(Phase::Reading);
    read(false, step([this](const PageSnapshot &page) {
             const NextPage next = FindNextPage(page);
             if (!next.found()) {
                 endAddAll();
                 return;
             }
             m_loadSeen = false;
             m_lastReadFresh = false;
             if (!next.url.isEmpty()) {
                 m_view->Navigate(next.url);
                 clickedNext();
                 return;
             }
             enter(Phase::Clicking);
             m_view->Click(next.handle, this, step([this](bool) { clickedNext(); }));
         }));
}

void SearchDriver::clickedNext() {
    Wait settle;
    settle.length = [] { return Durations::NextPageSettle; };
    settle.abort = [this] { return addAllAborted(); };
    settle.then = [this](bool ended) {
        if (!ended) {
            endAddAll();
            return;
        }
        Wait page;
        page.limit = Durations::NextPageTimeout;
        page.done = [this] { return !(m_view->IsBusy() && !m_loadSeen); };
        page.abort = [this] { return m_run.addAllStop || m_captcha || batchAborted(); };
        page.then = [this](bool ended) { ended ? pageArrived() : endAddAll(); };
        wait(Phase::WaitingForPage, std::move(page));
    };
    wait(Phase::Settling, std::move(settle));
}

void SearchDriver::pageArrived() {
    延时([this] { return addAllAborted(); },
         [this](bool ended) {
             if (!ended) {
                 endAddAll();
                 return;
             }
             enter(Phase::Reading);
             read(false, step([this](const PageSnapshot &) { 下一页(); }));
         });
}

// The run ends, as every way out of it does, with a read of the page now shown.
void SearchDriver::endAddAll() {
    enter(Phase::Reading);
    read(false, step([this](const PageSnapshot &) {
             m_run.addAll = false;
             emit addAllButtonChanged(false, true);
             m_host->FitColumns();
             if (m_run.batch)
                 afterSearch();
             else
                 finishRun(SearchTask::AddAll);
         }));
}

// --- the batch ------------------------------------------------------------------

void SearchDriver::BatchClicked() {
    const QString base = m_host->ChooseBase();
    if (base.isEmpty()) {
        Messages::Show(nullptr, QStringLiteral("镜像网站主网址设置错误！"), MsgIcon::Error);
        return;
    }
    if (m_run.batch) {
        m_run.batchStop = true;
        emit batchButtonChanged(true, false);
        poke();
        return;
    }
    if (m_run.addAll) {
        Messages::Show(nullptr, QStringLiteral("正在提取网页信息，请停止以后使用该功能！"), MsgIcon::Error);
        return;
    }
    const QStringList groups = m_host->KeywordGroups();
    const QStringList types = m_host->Types();
    std::optional<BatchPlace> resume;
    if (m_blocked && (m_blocked->groups != groups || m_blocked->types != types))
        m_blocked.reset();
    if (m_blocked && Messages::Ask(nullptr, kResumeQuestion))
        resume = m_blocked;
    m_blocked.reset();
    if (Running())
        return; // started from elsewhere while the question was open

    m_run = Run();
    m_run.batch = true;
    m_run.base = base;
    m_run.groups = groups;
    m_run.types = types;
    m_run.resume = resume;
    m_run.group = resume ? resume->group : 0;
    emit batchButtonChanged(true, true);
    m_captcha = false;
    if (!resume) {
        m_doneText.clear();
        emit doneTextChanged(m_doneText);
    }
    if (m_host->PromptForSaveLocation())
        m_host->ShowSaveLocationDialog();
    if (m_run.batch)
        beginGroup();
}

void SearchDriver::beginGroup() {
    if (m_run.batchStop || m_captcha) {
        endBatch();
        return;
    }
    while (m_run.group < m_run.groups.size() && m_run.groups.at(m_run.group).trimmed().isEmpty())
        ++m_run.group;
    if (m_run.group >= m_run.groups.size()) {
        endBatch();
        return;
    }
    const bool resumedGroup = m_run.resume && m_run.group == m_run.resume->group;
    m_run.type = resumedGroup ? m_run.resume->type : 0;
    beginSearch();
}

void SearchDriver::beginSearch() {
    if (m_run.type >= m_run.types.size()) {
        endGroup();
        return;
    }
    const QString &group = m_run.groups.at(m_run.group);
    const QString &type = m_run.types.at(m_run.type);
    const bool resumed =
        m_run.resume && m_run.group == m_run.resume->group && m_run.type == m_run.resume->type;
    m_run.url = resumed ? m_run.resume->address : m_host->BuildUrl(m_run.base, group, type);
    // The done list already names the search that was cut short.
    if (!resumed)
        appendDone(group + QLatin1Char('(') + type + QStringLiteral(") "));
    m_lastGoodPage.clear();
    打开谷歌搜索网页(m_run.url,
                     [this] { 延时([this] { return m_run.batchStop; }, [this](bool) { startAddAll(); }); });
}

void SearchDriver::afterSearch() {
    if (m_captcha) {
        m_blocked = BatchPlace{m_run.groups, m_run.types, m_run.group, m_run.type,
                               m_lastGoodPage.isEmpty() ? m_run.url : m_lastGoodPage};
        endBatch();
        return;
    }
    打开谷歌搜索网页(kBlank, [this] {
        if (m_run.batchStop) {
            endBatch();
            return;
        }
        ++m_run.type;
        beginSearch();
    });
}

void SearchDriver::endGroup() {
    appendDone(QStringLiteral("\r\n"));
    if (m_run.batchStop || m_captcha) {
        endBatch();
        return;
    }
    延时([this] { return m_run.batchStop; },
         [this](bool) {
             ++m_run.group;
             beginGroup();
         });
}

// A block page stays on screen for the user to answer; otherwise the base comes back.
void SearchDriver::endBatch() {
    if (m_captcha)
        finishRun(SearchTask::Batch);
    else
        打开谷歌搜索网页(m_run.base, [this] { finishRun(SearchTask::Batch); });
}

void SearchDriver::finishRun(SearchTask task) {
    const bool stopped = task == SearchTask::Batch ? m_run.batchStop : m_run.addAllStop;
    m_run = Run();
    m_wait = Wait();
    m_timer->stop();
    enter(Phase::Idle);
    if (task == SearchTask::Batch)
        emit batchButtonChanged(false, true);
    emit finished(task, m_captcha ? SearchOutcome::Blocked
                        : stopped ? SearchOutcome::Stopped
                                  : SearchOutcome::Done);
}

void SearchDriver::Cancel() {
    const bool batch = m_run.batch;
    const bool addAll = m_run.addAll;
    ++m_generation;
    m_run = Run();
    m_wait = Wait();
    m_timer->stop();
    enter(Phase::Idle);
    if (addAll)
        emit addAllButtonChanged(false, true);
    if (batch)
        emit batchButtonChanged(false, true);
    if (batch || addAll)
        emit finished(batch ? SearchTask::Batch : SearchTask::AddAll, SearchOutcome::Cancelled);
}

} // namespace dh
