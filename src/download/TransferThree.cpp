#include "download/TransferThree.h"

#include "net/Aria2Downloads.h"
#include "net/FileTransfer.h"
#include "net/WebSession.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTimer>

#include <filesystem>

namespace dh {

namespace {

QString trueOrFalse(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// "Cookie: a=1; b=2" of the session for the address, empty without cookies.
QString sessionCookies(const QString &address) {
    QStringList pairs;
    for (const QNetworkCookie &cookie : WebSession::Instance().CookieJar()->cookiesForUrl(QUrl(address)))
        pairs << QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    QString header = pairs.join(QStringLiteral("; "));
    header.remove(QLatin1Char('\r'));
    header.remove(QLatin1Char('\n'));
    return header.isEmpty() ? QString() : QStringLiteral("Cookie: ") + header;
}

// The hidden file a daemon on this machine writes.
QString workingPathFor(const TransferJob &job) {
    return QFileInfo(job.path).absolutePath() + QStringLiteral("/.docharvest-") +
           QString::number(job.item.uid, 36) + QStringLiteral(".dl");
}

// The daemon's options for the job: dir, out, the same-name rule, Referer and cookies.
QJsonObject optionsFor(const TransferJob &job, bool local, const QString &cookieHeader) {
    const QFileInfo target(job.path);
    QJsonObject options{
        {QStringLiteral("dir"), target.absolutePath()},
        // The program keeps to its own rules: one connection, one try, no preallocation.
        {QStringLiteral("max-tries"), QStringLiteral("1")},
        {QStringLiteral("split"), QStringLiteral("1")},
        {QStringLiteral("max-connection-per-server"), QStringLiteral("1")},
        {QStringLiteral("file-allocation"), QStringLiteral("none")},
    };
    if (local) {
        // Only our own hidden file is continued: the daemon would append to any file of the name.
        options.insert(QStringLiteral("continue"), QStringLiteral("true"));
        // The hidden file is ours: it may be replaced, never renamed.
        options.insert(QStringLiteral("out"), QFileInfo(workingPathFor(job)).fileName());
        options.insert(QStringLiteral("allow-overwrite"), QStringLiteral("true"));
        options.insert(QStringLiteral("auto-file-renaming"), QStringLiteral("false"));
    } else {
        options.insert(QStringLiteral("out"), target.fileName());
        options.insert(QStringLiteral("allow-overwrite"), trueOrFalse(job.rule == SameNameRule::Overwrite));
        options.insert(QStringLiteral("auto-file-renaming"), trueOrFalse(job.rule == SameNameRule::Rename));
    }
    const QString referer = job.item.referrer.trimmed();
    if (!referer.isEmpty() && !referer.contains(QLatin1Char('\n')) && !referer.contains(QLatin1Char('\r')))
        options.insert(QStringLiteral("referer"), referer);
    if (!cookieHeader.isEmpty())
        options.insert(QStringLiteral("header"), QJsonArray{cookieHeader});
    return options;
}

} // namespace

TransferThree::TransferThree(TransferJob job, QObject *parent)
    : ItemTransfer(parent), m_job(std::move(job)), m_local(m_job.aria2->Endpoint().IsLoopback()) {}

TransferThree::~TransferThree() {
    if (!m_ended)
        Stop();
}

QStringList TransferThree::localFiles() const {
    if (!m_local)
        return {};
    const QString working = workingPathFor(m_job);
    return {working, working + QStringLiteral(".aria2")}; // the daemon's control file
}

void TransferThree::Start() {
    if (!IsTransferableAddress(m_job.address)) {
        // Reported from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [this] {
            TransferOutcome outcome;
            outcome.kind = OutcomeKind::RefusedAddress;
            end(outcome, false);
        });
        return;
    }
    // A link planted under our hidden name would have the daemon write wherever it points.
    if (m_local && QFileInfo(workingPathFor(m_job)).isSymLink())
        QFile::remove(workingPathFor(m_job));
    emit Stage(QStringLiteral("交给 aria2 服务"));
    const QJsonObject options = optionsFor(m_job, m_local, sessionCookies(m_job.address));
    m_job.aria2->Add(m_job.address, options, localFiles(), this, [this](const Aria2Reply &reply) {
        if (m_ended) { // stopped while the daemon took it
            if (reply.Ok())
                m_job.aria2->Discard(reply.result.toString(), localFiles());
            return;
        }
        if (!reply.Ok()) {
            TransferOutcome outcome;
            outcome.kind =
                reply.ServiceDown() ? OutcomeKind::ServiceUnavailable : OutcomeKind::ServiceRefused;
            outcome.detail = reply.ServiceDown() ? Aria2FailureText(reply) : reply.message;
            end(outcome, false);
            return;
        }
        m_gid = reply.result.toString();
        m_job.aria2->Follow(
            m_gid, this, [this](const Aria2Status &status) { update(status); },
            [this](const Aria2Reply &why) {
                TransferOutcome outcome;
                outcome.kind = OutcomeKind::ServiceUnavailable;
                outcome.detail = why.failure == Aria2Reply::Failure::Unauthorized
                                     ? Aria2FailureText(why)
                                     : QStringLiteral("aria2 服务连接中断：") + why.message;
                m_job.aria2->Discard(m_gid, localFiles()); // when it answers again
                end(outcome, false);
            });
    });
}

void TransferThree::update(const Aria2Status &status) {
    if (m_ended)
        return;
    const qint64 total = status.total > 0 ? status.total : m_total;
    m_total = total;
    if (total > 0 && !m_settled) {
        m_settled = true;
        TransferStart start;
        start.total = total;
        emit Settled(start);
    }
    if (status.completed > 0)
        emit Progress(status.completed, total);
    TransferOutcome outcome;
    outcome.received = status.completed;
    outcome.total = total;
    outcome.path = m_local ? m_job.path : status.path;
    outcome.remote = !m_local;
    // The limit holds on what is written, not only on what was promised.
    if (m_job.sizeLimit > 0 && (total > m_job.sizeLimit || status.completed > m_job.sizeLimit)) {
        m_job.aria2->Discard(m_gid, localFiles());
        outcome.kind = OutcomeKind::TooLarge;
        end(outcome, false);
        return;
    }
    if (status.status == QLatin1String("complete")) {
        complete(status);
    } else if (status.status == QLatin1String("error")) {
        const TransferOutcome error = Aria2OutcomeOf(status.errorCode, status.errorMessage);
        outcome.kind = error.kind;
        outcome.status = error.status;
        outcome.detail = error.detail;
        m_job.aria2->Discard(m_gid, localFiles());
        end(outcome, false);
    } else if (status.status == QLatin1String("removed")) {
        // Removed by someone else, or a daemon that started again without it.
        outcome.kind =
            status.errorMessage.isEmpty() ? OutcomeKind::Cancelled : OutcomeKind::ServiceUnavailable;
        outcome.detail = QStringLiteral("aria2 服务已没有这个下载");
        m_job.aria2->Discard(m_gid, localFiles());
        end(outcome, false);
    }
}

void TransferThree::complete(const Aria2Status &status) {
    m_job.aria2->Forget(m_gid);
    TransferOutcome outcome;
    outcome.total = status.total > 0 ? status.total : m_total;
    outcome.remote = !m_local;
    if (!m_local) {
        outcome.kind = OutcomeKind::Finished;
        outcome.received = status.completed;
        outcome.path = status.path;
        end(outcome, true);
        return;
    }
    const QString working = workingPathFor(m_job);
    QFile::remove(working + QStringLiteral(".aria2"));
    const QFileInfo file(working);
    outcome.path = m_job.path;
    outcome.received = file.isFile() ? file.size() : 0;
    if (!file.isFile() || file.isSymLink()) {
        outcome.kind = OutcomeKind::WriteFailed;
    } else if (m_job.sizeLimit > 0 && outcome.received > m_job.sizeLimit) {
        outcome.kind = OutcomeKind::TooLarge;
    } else if (outcome.received == 0) {
        outcome.kind = OutcomeKind::Empty;
    } else {
        const QFileInfo old(m_job.path);
        if (old.exists() && !old.isWritable()) {
            outcome.kind = OutcomeKind::CannotReplace;
        } else {
            // One step onto the target name, replacing a file of that name.
            std::error_code error;
            std::filesystem::rename(file.filesystemFilePath(), old.filesystemFilePath(), error);
            outcome.kind =
                error ? (QFile::exists(m_job.path) ? OutcomeKind::CannotReplace : OutcomeKind::WriteFailed)
                      : OutcomeKind::Finished;
        }
    }
    if (outcome.kind != OutcomeKind::Finished)
        QFile::remove(working);
    end(outcome, outcome.kind == OutcomeKind::Finished);
}

void TransferThree::Stop() {
    if (m_ended)
        return;
    m_ended = true;
    if (!m_gid.isEmpty())
        m_job.aria2->Discard(m_gid, localFiles());
    // Without an id yet, the answer to the add discards it (see Start).
}

void TransferThree::end(TransferOutcome outcome, bool announce) {
    if (m_ended)
        return;
    m_ended = true;
    if (!m_gid.isEmpty())
        m_job.aria2->Unfollow(m_gid);
    emit Ended(outcome, announce);
}

} // namespace dh
