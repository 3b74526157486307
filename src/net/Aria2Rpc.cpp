#include "net/Aria2Rpc.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace dh {

namespace {

Aria2Reply failed(Aria2Reply::Failure failure, const QString &message, int code = 0) {
    Aria2Reply reply;
    reply.failure = failure;
    reply.message = message;
    reply.code = code;
    return reply;
}

// One JSON-RPC answer object: a result or an error.
Aria2Reply fromAnswer(const QJsonObject &answer) {
    if (answer.contains(QLatin1String("error"))) {
        const QJsonObject error = answer.value(QLatin1String("error")).toObject();
        const QString message = error.value(QLatin1String("message")).toString().left(500);
        // aria2 answers every call with a wrong token so.
        if (message == QLatin1String("Unauthorized"))
            return failed(Aria2Reply::Failure::Unauthorized, message);
        return failed(Aria2Reply::Failure::Rejected, message, error.value(QLatin1String("code")).toInt());
    }
    if (!answer.contains(QLatin1String("result")))
        return failed(Aria2Reply::Failure::BadAnswer, QStringLiteral("no result"));
    Aria2Reply reply;
    reply.result = answer.value(QLatin1String("result"));
    return reply;
}

} // namespace

Aria2Endpoint Aria2Endpoint::FromText(const QString &address, const QString &secret) {
    return {QUrl(address.trimmed(), QUrl::StrictMode), secret};
}

bool Aria2Endpoint::IsValid() const {
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

bool Aria2Endpoint::IsLoopback() const {
    const QString host = address.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

QString Aria2FailureText(const Aria2Reply &reply) {
    switch (reply.failure) {
    case Aria2Reply::Failure::None:
        return {};
    case Aria2Reply::Failure::Unreachable:
        return QStringLiteral("aria2 服务无法连接：") + reply.message;
    case Aria2Reply::Failure::Unauthorized:
        return QStringLiteral("aria2 令牌错误");
    case Aria2Reply::Failure::Rejected:
        return QStringLiteral("aria2 拒绝：") + reply.message;
    case Aria2Reply::Failure::BadAnswer:
        return QStringLiteral("aria2 服务回答无效：") + reply.message;
    }
    return {};
}

Aria2Rpc::Aria2Rpc(Aria2Endpoint endpoint, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_manager(new QNetworkAccessManager(this)) {
    // The daemon is reached directly, never through a proxy the environment names.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

QJsonArray Aria2Rpc::withToken(const QJsonArray &params) const {
    if (m_endpoint.secret.isEmpty())
        return params;
    QJsonArray all{QStringLiteral("token:") + m_endpoint.secret};
    for (const QJsonValue &value : params)
        all.append(value);
    return all;
}

void Aria2Rpc::Send(const QString &method, const QJsonArray &params, QObject *receiver, Done done) {
    post(request(method, withToken(params)), receiver, std::move(done));
}

QJsonObject Aria2Rpc::request(const QString &method, const QJsonArray &params) {
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), QString::number(m_nextId++)},
            {QStringLiteral("method"), method},
            {QStringLiteral("params"), params}};
}

void Aria2Rpc::SendAll(const QList<Call> &calls, QObject *receiver,
                       std::function<void(const Aria2Reply &, const QList<Aria2Reply> &)> done) {
    QJsonArray list;
    for (const Call &call : calls)
        list.append(QJsonObject{{QStringLiteral("methodName"), call.first},
                                {QStringLiteral("params"), withToken(call.second)}});
    const qsizetype count = calls.size();
    // The token goes with each call, not with the multicall itself.
    post(request(QStringLiteral("system.multicall"), QJsonArray{list}), receiver,
         [count, done = std::move(done)](const Aria2Reply &whole) {
             if (!whole.Ok()) {
                 done(whole, {});
                 return;
             }
             const QJsonArray answers = whole.result.toArray();
             if (answers.size() != count) {
                 done(failed(Aria2Reply::Failure::BadAnswer, QStringLiteral("multicall")), {});
                 return;
             }
             QList<Aria2Reply> each;
             for (const QJsonValue &answer : answers) {
                 // A result comes wrapped in an array of one; an error is a fault object.
                 if (answer.isArray() && answer.toArray().size() == 1) {
                     Aria2Reply reply;
                     reply.result = answer.toArray().first();
                     each.append(reply);
                 } else {
                     const QJsonObject fault = answer.toObject();
                     each.append(fromAnswer(QJsonObject{{QStringLiteral("error"), fault}}));
                 }
             }
             done(whole, each);
         });
}

void Aria2Rpc::post(const QJsonObject &body, QObject *receiver, Done done) {
    QNetworkRequest request(m_endpoint.address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [reply, receiver = QPointer<QObject>(receiver), done = std::move(done)] {
                reply->deleteLater();
                Aria2Reply answer;
                const QByteArray bytes =
                    reply->bytesAvailable() <= MaxAnswerBytes ? reply->readAll() : QByteArray();
                QJsonParseError parse{};
                const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
                // aria2 answers an error of the call with 400 and its JSON body.
                if (parse.error == QJsonParseError::NoError && document.isObject())
                    answer = fromAnswer(document.object());
                else if (reply->error() == QNetworkReply::OperationCanceledError && !bytes.isEmpty())
                    answer = failed(Aria2Reply::Failure::BadAnswer, QStringLiteral("too large"));
                else if (reply->error() != QNetworkReply::NoError &&
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
                    answer = failed(Aria2Reply::Failure::Unreachable, reply->errorString());
                else
                    answer = failed(Aria2Reply::Failure::BadAnswer,
                                    QStringLiteral("HTTP %1").arg(
                                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
                if (receiver)
                    done(answer);
            });
}

} // namespace dh
