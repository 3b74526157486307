#include "net/Aria2Downloads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebSocket>

namespace dh {

namespace {

const QJsonArray kStatusKeys{QStringLiteral("status"),          QStringLiteral("totalLength"),
                             QStringLiteral("completedLength"), QStringLiteral("errorCode"),
                             QStringLiteral("errorMessage"),    QStringLiteral("files")};

qint64 number(const QJsonObject &object, const char *key) {
    return object.value(QLatin1String(key)).toString().toLongLong();
}

Aria2Status statusOf(const QJsonObject &object) {
    Aria2Status s;
    s.status = object.value(QLatin1String("status")).toString();
    s.total = number(object, "totalLength");
    s.completed = number(object, "completedLength");
    s.errorCode = int(number(object, "errorCode"));
    s.errorMessage = object.value(QLatin1String("errorMessage")).toString().left(500);
    const QJsonArray files = object.value(QLatin1String("files")).toArray();
    if (!files.isEmpty())
        s.path = files.first().toObject().value(QLatin1String("path")).toString();
    return s;
}

void removeFiles(const QStringList &files) {
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.isFile() || info.isSymLink())
            QFile::remove(file); // a link goes, never what it points to
    }
}

constexpr int kDiscardStepMs = 250;
constexpr int kDiscardSteps = 40;
constexpr int kForgetMs = 300;
// A notification is a few hundred bytes; nothing larger is taken in.
constexpr qint64 kMaxNotificationBytes = 64 * 1024;
// A daemon without notifications is asked again at most this often.
constexpr qint64 kListenAgainMs = 10000;

} // namespace

Aria2Downloads::Aria2Downloads(Aria2Endpoint endpoint, QObject *parent)
    : QObject(parent), m_rpc(new Aria2Rpc(std::move(endpoint), this)), m_timer(new QTimer(this)) {
    m_timer->setInterval(PollMs);
    connect(m_timer, &QTimer::timeout, this, &Aria2Downloads::poll);
}

void Aria2Downloads::Add(const QString &address, const QJsonObject &options, const QStringList &localFiles,
                         QObject *receiver, Aria2Rpc::Done done) {
    ++m_pending;
    m_rpc->Send(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{address}, options}, this,
                [this, localFiles, receiver = QPointer<QObject>(receiver),
                 done = std::move(done)](const Aria2Reply &reply) {
                    --m_pending;
                    if (receiver)
                        done(reply);
                    else if (reply.Ok())
                        Discard(reply.result.toString(), localFiles);
                    checkIdle();
                });
}

void Aria2Downloads::Follow(const QString &gid, QObject *receiver, Update update, Lost lost) {
    m_follows.insert(gid, {receiver, std::move(update), std::move(lost)});
    if (!m_timer->isActive())
        m_timer->start();
    listen();
}

// The notifications come over a WebSocket on the RPC address itself.
void Aria2Downloads::listen() {
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_socket && now - m_lastListen < kListenAgainMs)
        return;
    m_lastListen = now;
    if (!m_socket) {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->setMaxAllowedIncomingFrameSize(kMaxNotificationBytes);
        m_socket->setMaxAllowedIncomingMessageSize(kMaxNotificationBytes);
        connect(m_socket, &QWebSocket::textMessageReceived, this, &Aria2Downloads::notified);
    }
    QUrl address = Endpoint().address;
    address.setScheme(address.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss")
                                                                           : QStringLiteral("ws"));
    m_socket->open(address);
}

void Aria2Downloads::notified(const QString &message) {
    const QJsonObject note = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString method = note.value(QLatin1String("method")).toString();
    const QString gid = note.value(QLatin1String("params"))
                            .toArray()
                            .first()
                            .toObject()
                            .value(QLatin1String("gid"))
                            .toString();
    const auto it = m_follows.constFind(gid);
    if (it == m_follows.cend() || !it->receiver)
        return;
    if (method == QLatin1String("aria2.onDownloadComplete") && Endpoint().IsLoopback()) {
        // The file is here: its length is read from the disk, no need to ask.
        Aria2Status complete;
        complete.status = QStringLiteral("complete");
        const Update update = it->update;
        update(complete);
    } else if (method == QLatin1String("aria2.onDownloadComplete") ||
               method == QLatin1String("aria2.onDownloadError") ||
               method == QLatin1String("aria2.onDownloadStop")) {
        fetch(gid);
    }
}

// The one download a notification named, asked at once; the polls of all
// of them keep their pace.
void Aria2Downloads::fetch(const QString &gid) {
    m_rpc->Send(QStringLiteral("aria2.tellStatus"), QJsonArray{gid, kStatusKeys}, this,
                [this, gid](const Aria2Reply &reply) {
                    const auto it = m_follows.constFind(gid);
                    if (!reply.Ok() || it == m_follows.cend() || !it->receiver)
                        return; // the next poll tells
                    const Update update = it->update;
                    update(statusOf(reply.result.toObject()));
                });
}

void Aria2Downloads::Unfollow(const QString &gid) {
    m_follows.remove(gid);
    if (m_follows.isEmpty())
        m_timer->stop();
    checkIdle();
}

void Aria2Downloads::poll() {
    if (m_polling || m_follows.isEmpty())
        return;
    const QStringList gids = m_follows.keys();
    QList<Aria2Rpc::Call> calls;
    for (const QString &gid : gids)
        calls.append({QStringLiteral("aria2.tellStatus"), QJsonArray{gid, kStatusKeys}});
    m_polling = true;
    m_rpc->SendAll(calls, this, [this, gids](const Aria2Reply &whole, const QList<Aria2Reply> &each) {
        m_polling = false;
        if (!whole.Ok()) {
            // One lost answer may be a hiccup; two in a row, or a wrong token, end the follows.
            if (++m_failedPolls < 2 && whole.failure != Aria2Reply::Failure::Unauthorized)
                return;
            const QHash<QString, Follower> follows = std::exchange(m_follows, {});
            m_failedPolls = 0; // the next downloads start afresh
            m_timer->stop();
            for (const Follower &follow : follows)
                if (follow.receiver)
                    follow.lost(whole);
            checkIdle();
            return;
        }
        m_failedPolls = 0;
        for (qsizetype k = 0; k < gids.size(); ++k) {
            // A follower may have gone or unfollowed in an earlier update of this answer.
            const auto it = m_follows.constFind(gids[k]);
            if (it == m_follows.cend())
                continue;
            const Follower follow = *it;
            if (!follow.receiver) {
                m_follows.remove(gids[k]);
                continue;
            }
            if (each[k].Ok()) {
                follow.update(statusOf(each[k].result.toObject()));
            } else {
                // The daemon does not know the download (restarted without a session).
                Aria2Status gone;
                gone.status = QStringLiteral("removed");
                gone.errorMessage = each[k].message;
                follow.update(gone);
            }
        }
        if (m_follows.isEmpty())
            m_timer->stop();
        else
            listen();
    });
}

void Aria2Downloads::Discard(const QString &gid, const QStringList &localFiles) {
    m_follows.remove(gid);
    if (gid.isEmpty()) {
        removeFiles(localFiles);
        return;
    }
    m_discards.insert(gid, localFiles);
    m_rpc->Send(QStringLiteral("aria2.forceRemove"), QJsonArray{gid}, this,
                [this, gid](const Aria2Reply &) { discardStep(gid, 0); });
}

// The daemon lets go of the files once the download has stopped; only then
// are they deleted (it would write them again otherwise).
void Aria2Downloads::discardStep(const QString &gid, int attempt) {
    m_rpc->Send(QStringLiteral("aria2.tellStatus"), QJsonArray{gid, QJsonArray{QStringLiteral("status")}},
                this, [this, gid, attempt](const Aria2Reply &reply) {
                    const QString status = reply.result.toObject().value(QLatin1String("status")).toString();
                    const bool running = reply.Ok() && (status == QLatin1String("active") ||
                                                        status == QLatin1String("waiting") ||
                                                        status == QLatin1String("paused"));
                    if (running && attempt < kDiscardSteps) {
                        QTimer::singleShot(kDiscardStepMs, this,
                                           [this, gid, attempt] { discardStep(gid, attempt + 1); });
                        return;
                    }
                    removeFiles(m_discards.take(gid));
                    if (reply.Ok())
                        Forget(gid);
                    checkIdle();
                });
}

// Records are dropped together, a few times a second: one call for many
// keeps the daemon's answers for the downloads that still run.
void Aria2Downloads::Forget(const QString &gid) {
    if (m_forgets.isEmpty())
        QTimer::singleShot(kForgetMs, this, &Aria2Downloads::forgetNow);
    m_forgets.append(gid);
}

void Aria2Downloads::forgetNow() {
    QList<Aria2Rpc::Call> calls;
    for (const QString &gid : std::exchange(m_forgets, {}))
        calls.append({QStringLiteral("aria2.removeDownloadResult"), QJsonArray{gid}});
    if (calls.isEmpty())
        return;
    ++m_pending;
    m_rpc->SendAll(calls, this, [this](const Aria2Reply &, const QList<Aria2Reply> &) {
        --m_pending;
        checkIdle();
    });
}

void Aria2Downloads::EndWhenIdle(int ms) {
    m_ending = true;
    forgetNow();
    setParent(QCoreApplication::instance());
    QTimer::singleShot(ms, this, &QObject::deleteLater);
    checkIdle();
}

void Aria2Downloads::checkIdle() {
    if (m_ending && Idle())
        deleteLater();
}

} // namespace dh
