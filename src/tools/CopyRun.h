#pragma once
// One run of the copy window: the sources one after another into one folder
// under a same-name rule. A small file is copied at once, a big one on a
// worker thread; between two files the event loop gets its turn. Stop() ends
// the run after the file in hand.
#include "tools/CopyRules.h"

#include <QObject>
#include <QStringList>

template <class T> class QFutureWatcher;

namespace dh {

class CopyRun : public QObject {
    Q_OBJECT
public:
    CopyRun(QStringList sources, QString folder, CopyRule rule, QObject *parent = nullptr);

    // Copies the first file before it returns.
    void Start();
    void Stop() { m_stop = true; }
    bool Running() const { return m_running; }

signals:
    // `number` counts from 1; `name` is empty for a file that is not copied.
    void fileStarted(int number, const QString &name);
    void finished();

private:
    void next();
    void copied();

    QStringList m_sources;
    QString m_folder;
    CopyRule m_rule;
    int m_index = 0;
    bool m_stop = false;
    bool m_running = false;
    QFutureWatcher<bool> *m_worker;
};

} // namespace dh
