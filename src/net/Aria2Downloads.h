#pragma once
// The downloads this program has handed to one aria2 daemon: adding them,
// following their state with one system.multicall of aria2.tellStatus a
// second for all of them, and ending them. The daemon's WebSocket
// notifications (a download stopped, completed or failed) have that one
// download asked at once (a completed one on this machine is taken as it is:
// its file is here), so an ended download is seen without waiting for the
// next poll; without them the polls alone serve. A download whose
// follower has gone (stopped, window closed) is removed from the daemon and
// its local files deleted once the daemon has let go of them.
#include "net/Aria2Rpc.h"

#include <QHash>
#include <QStringList>

class QTimer;
class QWebSocket;

namespace dh {

struct Aria2Status {
    QString status;       // active, waiting, paused, error, complete, removed
    qint64 total = 0;     // 0 unknown
    qint64 completed = 0; // 0 also when a notification alone says it is complete
    int errorCode = 0;
    QString errorMessage;
    QString path; // the file as the daemon names it
};

class Aria2Downloads : public QObject {
    Q_OBJECT
public:
    using Update = std::function<void(const Aria2Status &status)>;
    using Lost = std::function<void(const Aria2Reply &why)>;

    explicit Aria2Downloads(Aria2Endpoint endpoint, QObject *parent = nullptr);

    const Aria2Endpoint &Endpoint() const { return m_rpc->Endpoint(); }

    // aria2.addUri of one address; `done` gets the new download's id as its
    // result. When `receiver` is gone by the answer, the download is
    // discarded with `localFiles`.
    void Add(const QString &address, const QJsonObject &options, const QStringList &localFiles,
             QObject *receiver, Aria2Rpc::Done done);
    // `update` gets the download's state about once a second until Unfollow;
    // two failed polls in a row end every follow with `lost`.
    void Follow(const QString &gid, QObject *receiver, Update update, Lost lost);
    void Unfollow(const QString &gid);
    // Stops the download in the daemon, then deletes `localFiles` and the
    // daemon's record of it.
    void Discard(const QString &gid, const QStringList &localFiles);
    // Drops the daemon's record of an ended download (its list stays short).
    void Forget(const QString &gid);

    // Nothing followed, nothing being discarded, no call unanswered.
    bool Idle() const {
        return m_follows.isEmpty() && m_discards.isEmpty() && m_forgets.isEmpty() && m_pending == 0;
    }
    // For an owner that goes before the daemon has answered: the object ends
    // itself once idle, or after `ms` at most.
    void EndWhenIdle(int ms);

    static constexpr int PollMs = 1000;

private:
    struct Follower {
        QPointer<QObject> receiver;
        Update update;
        Lost lost;
    };
    void poll();
    void fetch(const QString &gid);
    void listen();
    void notified(const QString &message);
    void discardStep(const QString &gid, int attempt);
    void checkIdle();
    void forgetNow();

    Aria2Rpc *m_rpc = nullptr;
    QTimer *m_timer = nullptr;
    QHash<QString, Follower> m_follows;
    QHash<QString, QStringList> m_discards; // gid: files to delete once it stopped
    QStringList m_forgets;                  // records to drop with the next call
    int m_pending = 0;                      // calls not answered yet
    bool m_polling = false;
    QWebSocket *m_socket = nullptr;
    qint64 m_lastListen = 0;
    int m_failedPolls = 0;
    bool m_ending = false;
};

} // namespace dh
