#include "search/ListImport.h"

#include "util/FileHelpers.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace dh {

// Shared with the thread, which may outlive this object.
struct ListImport::Job {
    QString path;
    ResultListModel::Prepared rows;
    ListFileStatus status;
    std::atomic<bool> cancel{false};
};

ListImport::ListImport(QObject *parent) : QObject(parent), m_watcher(new QFutureWatcher<void>(this)) {
    connect(m_watcher, &QFutureWatcher<void>::finished, this, [this] {
        const ListFileStatus status = m_job ? m_job->status : ListFileStatus{ListFileError::Cancelled, {}};
        emit finished(status);
    });
}

ListImport::~ListImport() {
    Cancel();
}

void ListImport::Start(const QString &path) {
    Cancel();
    m_job = std::make_shared<Job>();
    m_job->path = path;
    m_watcher->setFuture(QtConcurrent::run([job = m_job] {
        QList<ListRecord> records;
        job->status = ReadListFile(job->path, records, &job->cancel);
        if (!job->status.ok())
            return;
        QList<ResultRow> rows;
        rows.reserve(records.size());
        for (ListRecord &r : records) {
            // Only a document type the program knows: the type names the saved file.
            QString type = IsKnownDocumentType(r.type) ? std::move(r.type) : QString();
            rows.append({std::move(r.url), std::move(r.title), std::move(type), std::move(r.state),
                         std::move(r.folder), QString(), QString()});
        }
        records = {};
        job->rows = ResultListModel::Prepare(std::move(rows));
    }));
}

void ListImport::Cancel() {
    if (m_job)
        m_job->cancel = true;
}

bool ListImport::Running() const {
    return m_watcher->isRunning();
}

ResultListModel::Prepared ListImport::TakeRows() {
    if (!m_job)
        return {};
    return std::move(m_job->rows);
}

} // namespace dh
