#include "tools/CopyRun.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace dh {

CopyRun::CopyRun(QStringList sources, QString folder, CopyRule rule, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_folder(std::move(folder)), m_rule(rule),
      m_worker(new QFutureWatcher<bool>(this)) {
    connect(m_worker, &QFutureWatcher<bool>::finished, this, &CopyRun::copied);
}

void CopyRun::Start() {
    m_index = 0;
    m_stop = false;
    m_running = true;
    next();
}

void CopyRun::next() {
    if (m_stop || m_index >= m_sources.size()) {
        m_running = false;
        emit finished();
        return;
    }
    const QString source = m_sources.at(m_index++);
    const CopyStep step = PlanCopy(m_rule, source, m_folder);
    emit fileStarted(m_index, step.name);
    if (step.target.isEmpty()) {
        copied();
    } else if (CopyAtOnce(source)) {
        CopyFileSafely(source, step.target, step.replace);
        copied();
    } else {
        // The thread may outlive this run; it owns copies of what it needs.
        m_worker->setFuture(
            QtConcurrent::run([source, step] { return CopyFileSafely(source, step.target, step.replace); }));
    }
}

void CopyRun::copied() {
    QTimer::singleShot(0, this, &CopyRun::next);
}

} // namespace dh
