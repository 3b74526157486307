// What method three's daemon reports, in the list's words.
#include "download/TransferOutcome.h"
#include "net/Aria2Rpc.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace dh;

TEST(Aria2Outcome, ErrorCodesAndStatusLinesBecomeTheListsReasons) {
    struct Case {
        int code;
        const char *message;
        OutcomeKind kind;
        int status;
        const char *text;
    };
    const Case cases[] = {
        {1, "The response status is not successful. status=403", OutcomeKind::HttpStatus, 403, "HTTP 403"},
        {22, "Invalid range header. status=416", OutcomeKind::HttpStatus, 416, "HTTP 416"},
        {3, "Resource not found", OutcomeKind::HttpStatus, 404, "HTTP 404"},
        {29, "", OutcomeKind::HttpStatus, 503, "HTTP 503"}, // the busy-site rule waits it out
        {2, "Timeout.", OutcomeKind::NoAnswer, 0, "超时"},
        {6, "Network problem has occurred.", OutcomeKind::ConnectionLost, 0, "连接中断"},
        {19, "Name resolution failed", OutcomeKind::ConnectFailed, 0, "无法连接"},
        {13, "File already exists.", OutcomeKind::ExistsSkipped, 0, "已存在，跳过"},
        {9, "No space left", OutcomeKind::WriteFailed, 0, "写入失败"},
        {28, "Bad option", OutcomeKind::ServiceRefused, 0, "aria2 错误：Bad option"},
    };
    for (const Case &c : cases) {
        const TransferOutcome o = Aria2OutcomeOf(c.code, QString::fromUtf8(c.message));
        EXPECT_EQ(o.kind, c.kind) << c.code;
        EXPECT_EQ(o.status, c.status) << c.code;
        EXPECT_EQ(OutcomeText(o), QString::fromUtf8(c.text)) << c.code;
    }
}

TEST(Aria2Outcome, MethodThreeColumns) {
    DownloadItem item;
    TransferOutcome done;
    done.kind = OutcomeKind::Finished;
    done.received = 5000;
    ShowOutcome(item, 3, done); // the daemon never said how long it would be
    EXPECT_EQ(item.state, ItemState::Done);
    EXPECT_EQ(item.size, QStringLiteral("5000"));
    EXPECT_EQ(item.percent, QStringLiteral("100%"));
    EXPECT_EQ(item.result, QStringLiteral("完成"));

    done.total = 8000; // a complete download short of its length is not done
    ShowOutcome(item, 3, done);
    EXPECT_EQ(item.state, ItemState::Failed);
    EXPECT_EQ(item.result, QStringLiteral("不完整"));

    done.total = 5000;
    done.remote = true;
    ShowOutcome(item, 3, done);
    EXPECT_EQ(item.state, ItemState::Done);
    EXPECT_EQ(item.result, QStringLiteral("完成（远程文件，未检测类型）"));

    TransferOutcome kept;
    kept.kind = OutcomeKind::ExistsSkipped;
    kept.remote = true;
    ShowOutcome(item, 3, kept);
    EXPECT_EQ(item.state, ItemState::Done);
    EXPECT_EQ(item.size, QString()) << "no length is made up for a file elsewhere";
    EXPECT_EQ(item.percent, QStringLiteral("已存在，跳过"));

    TransferOutcome down;
    down.kind = OutcomeKind::ServiceRefused;
    down.detail = QStringLiteral("Bad option");
    ShowOutcome(item, 3, down);
    EXPECT_EQ(item.state, ItemState::Failed);

    ShowRemotePath(item, QStringLiteral("/srv/docs/r.1.pdf"));
    EXPECT_EQ(item.folder, QStringLiteral("/srv/docs/"));
    EXPECT_EQ(item.name, QStringLiteral("r.1"));
    EXPECT_EQ(item.type, QStringLiteral("pdf"));
}

TEST(Aria2Outcome, WhichAddressesNameADaemonOnThisMachine) {
    const auto at = [](const char *address) {
        return Aria2Endpoint::FromText(QString::fromLatin1(address), {});
    };
    EXPECT_TRUE(at("http://127.0.0.1:6800/jsonrpc").IsLoopback());
    EXPECT_TRUE(at("http://127.8.9.1:6800/jsonrpc").IsLoopback());
    EXPECT_TRUE(at("http://localhost:6800/jsonrpc").IsLoopback());
    EXPECT_TRUE(at("http://[::1]:6800/jsonrpc").IsLoopback());
    EXPECT_FALSE(at("http://192.168.1.20:6800/jsonrpc").IsLoopback());
    EXPECT_FALSE(at("https://nas.example:6800/jsonrpc").IsLoopback());
    EXPECT_TRUE(at(" https://nas.example:6800/jsonrpc ").IsValid());
    EXPECT_FALSE(at("6800/jsonrpc").IsValid());
    EXPECT_FALSE(at("ftp://nas.example/jsonrpc").IsValid());
    EXPECT_FALSE(at("").IsValid());
}
