#include "search/AnalysisRun.h"

#include "search/ResultListModel.h"
#include "ui/WindowHub.h"

#include <QElapsedTimer>
#include <QTimer>

namespace dh {

namespace {
// Real time one slice may take before the event loop gets its turn.
constexpr qint64 kSliceMs = 15;
const QString kSucceeded = QStringLiteral("成功");
const QString kFailed = QStringLiteral("分析失败");
} // namespace

AnalysisRun::AnalysisRun(ResultListModel *model, std::function<bool(int)> take, bool resetState,
                         QObject *parent)
    : QObject(parent), m_model(model), m_take(std::move(take)), m_resetState(resetState) {}

void AnalysisRun::Start() {
    m_row = 0;
    m_end = m_model->Count();
    m_stop = false;
    m_running = true;
    QTimer::singleShot(0, this, &AnalysisRun::slice);
}

void AnalysisRun::slice() {
    QElapsedTimer time;
    time.start();
    // Every row listed at the start, also those the view has not shown yet;
    // rows may be removed meanwhile.
    const auto more = [this] { return m_row < std::min(m_end, m_model->Count()); };
    while (!m_stop && more() && time.elapsed() < kSliceMs) {
        const int row = m_row++;
        if (!m_take(row))
            continue;
        if (m_resetState)
            m_model->SetState(row, QString());
        const bool taken = WindowHub::HandOff({m_model->Key(row), m_model->Title(row), m_model->Type(row),
                                               m_model->Folder(row), m_model->Tag(row)});
        m_model->SetState(row, taken ? kSucceeded : kFailed);
    }
    if (!m_stop && more()) {
        QTimer::singleShot(0, this, &AnalysisRun::slice);
        return;
    }
    m_running = false;
    emit finished(m_stop);
}

} // namespace dh
