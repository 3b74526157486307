#pragma once
// Transfer method three: one busy slot whose download an aria2 daemon does.
// The transfer hands the address to the daemon with the folder, name,
// Referer and the session's cookies, follows its state and reports it as the
// other methods do. A daemon on this machine writes a hidden file beside the
// target that is moved into place when it is complete, so an existing file is
// never lost to a failed download; a daemon elsewhere writes the target
// itself, by the same-name rule's options.
#include "download/ItemTransfer.h"

namespace dh {

struct Aria2Status;

class TransferThree : public ItemTransfer {
    Q_OBJECT
public:
    TransferThree(TransferJob job, QObject *parent = nullptr);
    ~TransferThree() override;

    void Start() override;
    // Ends the download in the daemon; what it wrote here is deleted.
    void Stop() override;

private:
    QStringList localFiles() const;
    void update(const Aria2Status &status);
    void complete(const Aria2Status &status);
    void end(TransferOutcome outcome, bool announce);

    TransferJob m_job;
    const bool m_local; // the daemon runs on this machine
    QString m_gid;
    qint64 m_total = -1; // the length the daemon last said, -1 unknown
    bool m_settled = false;
    bool m_ended = false;
};

} // namespace dh
