#pragma once
// An analysis run: hands the rows of a result list that `take` picks to the
// download list, a slice of rows per turn of the event loop so that the
// window stays live. Stop() ends it after the row in hand.
#include <QObject>

#include <functional>

namespace dh {

class ResultListModel;

class AnalysisRun : public QObject {
    Q_OBJECT
public:
    // `take` is asked about each row as the run reaches it; with `resetState`
    // a taken row's state is cleared before its hand-off.
    AnalysisRun(ResultListModel *model, std::function<bool(int row)> take, bool resetState,
                QObject *parent = nullptr);

    void Start();
    void Stop() { m_stop = true; }
    bool Running() const { return m_running; }

signals:
    void finished(bool stopped);

private:
    void slice();

    ResultListModel *m_model;
    std::function<bool(int)> m_take;
    bool m_resetState;
    int m_row = 0;
    int m_end = 0;
    bool m_stop = false;
    bool m_running = false;
};

} // namespace dh
