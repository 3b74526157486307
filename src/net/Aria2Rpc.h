#pragma once
// A client of an aria2 daemon (aria2c --enable-rpc) over its JSON-RPC
// interface: single calls and system.multicall, answered through callbacks
// bound to a receiver. The daemon is a server like any other: its answers are
// bounded in size and time, and anything that is not a JSON-RPC answer is a
// failure of its own kind.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace dh {

struct Aria2Endpoint {
    QUrl address; // http(s)://host:port/jsonrpc
    QString secret;

    static Aria2Endpoint FromText(const QString &address, const QString &secret);
    // An http or https address with a host.
    bool IsValid() const;
    // The daemon runs on this machine: it writes into our file system.
    bool IsLoopback() const;
    QString Key() const { return address.toString() + QLatin1Char('\n') + secret; }
};

struct Aria2Reply {
    enum class Failure {
        None,
        Unreachable,  // no answer: refused, name unknown, timed out, cut off
        Unauthorized, // the secret token is wrong
        Rejected,     // a JSON-RPC error answer (code, message)
        BadAnswer,    // an answer that is not JSON-RPC, or too large
    };
    Failure failure = Failure::None;
    QJsonValue result;
    int code = 0; // the JSON-RPC error code of a rejected call
    QString message;

    bool Ok() const { return failure == Failure::None; }
    // The whole daemon is of no use (the calls after this one would fail too).
    bool ServiceDown() const { return failure != Failure::None && failure != Failure::Rejected; }
};

// "aria2 服务无法连接：…", "aria2 令牌错误", "aria2 拒绝：…", "aria2 服务回答无效".
QString Aria2FailureText(const Aria2Reply &reply);

class Aria2Rpc : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const Aria2Reply &reply)>;
    using Call = QPair<QString, QJsonArray>; // method name, parameters without the token

    explicit Aria2Rpc(Aria2Endpoint endpoint, QObject *parent = nullptr);

    const Aria2Endpoint &Endpoint() const { return m_endpoint; }

    // `done` runs once, from the event loop, unless `receiver` is gone by then.
    void Send(const QString &method, const QJsonArray &params, QObject *receiver, Done done);
    // One request for all calls; `each` holds one reply per call, in order,
    // or is empty when the whole request failed (`whole` says why).
    void SendAll(const QList<Call> &calls, QObject *receiver,
                 std::function<void(const Aria2Reply &whole, const QList<Aria2Reply> &each)> done);

    static constexpr int TimeoutMs = 8000;
    static constexpr qint64 MaxAnswerBytes = 8 * 1024 * 1024;

private:
    QJsonObject request(const QString &method, const QJsonArray &params);
    void post(const QJsonObject &body, QObject *receiver, Done done);
    QJsonArray withToken(const QJsonArray &params) const;

    Aria2Endpoint m_endpoint;
    QNetworkAccessManager *m_manager = nullptr;
    quint64 m_nextId = 1;
};

} // namespace dh
