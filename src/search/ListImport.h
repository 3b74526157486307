#pragma once
// Reads a list file on a worker thread: a file whose table never ends (a
// recursive view) or a slow disk must not hold the window. The rows are read
// whole and prepared for the list before anything reaches it, so a failed or
// cancelled read leaves the list as it was.
#include "search/ListFile.h"
#include "search/ResultListModel.h"

#include <QObject>

#include <memory>

template <class T> class QFutureWatcher;

namespace dh {

class ListImport : public QObject {
    Q_OBJECT
public:
    explicit ListImport(QObject *parent = nullptr);
    // A read still running is told to stop; its thread ends on its own.
    ~ListImport() override;

    void Start(const QString &path);
    // The read stops at its next record and ends as ListFileError::Cancelled.
    void Cancel();
    bool Running() const;
    // The rows of the read that finished last.
    ResultListModel::Prepared TakeRows();

signals:
    void finished(const dh::ListFileStatus &status);

private:
    struct Job;
    std::shared_ptr<Job> m_job;
    QFutureWatcher<void> *m_watcher = nullptr;
};

} // namespace dh
