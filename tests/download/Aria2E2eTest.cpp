// Transfer method three: the download window hands its items to a real aria2
// daemon on a loopback port with a token, against the local test server.
#include "DownloadWindowKit.h"
#include "download/ListOperations.h"
#include "net/Aria2Rpc.h"
#include "net/WebBrowserView.h"
#include "net/WebSession.h"
#include "shell/OptionsDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookieJar>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace dh;
using namespace dh::test;

namespace {

const QString kToken = QStringLiteral("s3cret-token");

// aria2c --enable-rpc on a free loopback port, its session in memory only.
class Daemon {
public:
    ~Daemon() { Kill(); }
    bool Start(int port = 0, const QStringList &more = {}) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        if (program.isEmpty())
            return false;
        if (port == 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        m_port = port;
        m_process.setProgram(program);
        m_process.setArguments(QStringList{QStringLiteral("--no-conf"), QStringLiteral("--enable-rpc"),
                                           QStringLiteral("--rpc-listen-port=%1").arg(port),
                                           QStringLiteral("--rpc-secret=") + kToken,
                                           QStringLiteral("--quiet"),
                                           QStringLiteral("--dir=") + m_dir.path()} +
                               more);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        return WaitUntil([&] { return Answers(); }, 10000);
    }
    void Kill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int Port() const { return m_port; }
    QString Address(const QString &host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("http://%1:%2/jsonrpc").arg(host).arg(m_port);
    }
    // One call, answered before this returns (tests only).
    Aria2Reply Call(const QString &method, const QJsonArray &params = {}) const {
        Aria2Rpc rpc(Aria2Endpoint::FromText(Address(), kToken));
        Aria2Reply answer;
        bool done = false;
        QObject receiver;
        rpc.Send(method, params, &receiver, [&](const Aria2Reply &reply) {
            answer = reply;
            done = true;
        });
        WaitUntil([&] { return done; }, 10000);
        return answer;
    }
    bool Answers() const { return Call(QStringLiteral("aria2.getVersion")).Ok(); }
    // Downloads the daemon still runs or keeps a record of.
    int Known() const {
        int count = 0;
        count += int(Call(QStringLiteral("aria2.tellActive")).result.toArray().size());
        count += int(Call(QStringLiteral("aria2.tellWaiting"), {0, 100}).result.toArray().size());
        count += int(Call(QStringLiteral("aria2.tellStopped"), {0, 100}).result.toArray().size());
        return count;
    }

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    int m_port = 0;
};

class MethodThree : public ::testing::Test, public DownloadWindowKit {
protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.Start()) << "aria2c (Debian package aria2) must be installed";
        ProgramSettings::Instance().SetAria2Service(daemon.Address(), kToken);
    }
    void TearDown() override {
        Close();
        ProgramSettings::Instance().SetDownloadMethod(2);
        // Items left waiting would be offered to the next window of this test home.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(QDir(ProgramFolder()).filePath(QStringLiteral("downloads.sqlite")));
    }
    void OpenThree(int threads) {
        Open(3);
        Control<QComboBox>("Combo1")->setCurrentIndex(threads - 1);
    }
    static QByteArray Body(int i, qint64 size) {
        return QByteArray("%PDF-1.4\n") + QByteArray(size - 9, char('a' + i % 26));
    }
    int AddSlow(int i, qint64 size = 200000, int seconds = 4) {
        DocumentOptions doc = DocumentOptions::Bytes(Body(i, size), "application/pdf");
        doc.bytesPerSecond = int(size / seconds);
        return AddDocument(QStringLiteral("/slow%1.pdf").arg(i), doc, QStringLiteral("slow%1").arg(i));
    }
    // The list, a line an item, for a failure's message.
    std::string Dump() const {
        QString text;
        for (int row = 0; row < window->Model()->Count(); ++row)
            text += QStringLiteral("%1: %2 %3/%4 %5 [%6]\n")
                        .arg(row)
                        .arg(int(Item(row).state))
                        .arg(Item(row).received, Item(row).size, Item(row).percent, Item(row).result);
        return text.toStdString();
    }
    // Started, until `count` transfers run and data arrives.
    bool StartUntilRunning(int count) {
        window->StartDownloading();
        return WaitUntil([&] { return Running() == count && Moving(); }, 10000);
    }
    // Started, until the list has stopped by itself with nothing running.
    bool StartUntilStopped(qint64 maxMs) {
        window->StartDownloading();
        return WaitUntil([&] { return !window->SchedulerOn() && Running() == 0; }, maxMs);
    }
    int Running() const { return window->Model()->CountInState(ItemState::Downloading); }
    bool Moving() const {
        for (int row = 0; row < window->Model()->Count(); ++row)
            if (Item(row).state == ItemState::Downloading && Item(row).received.toLongLong() > 0)
                return true;
        return false;
    }
    QString Status(int panel) const {
        auto *label = window->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel));
        return label ? label->text() : QString();
    }

    Daemon daemon;
};

} // namespace

TEST_F(MethodThree, TwentyDocumentsArriveByteExactWithTheirNamesRefererAndCookie) {
    OpenThree(6);
    // Log in inside a browser view: the server sets its session cookie there.
    server.SetLogin({});
    const QUrl site(server.BaseUrl() + QStringLiteral("/"));
    {
        WebBrowserView view;
        view.Navigate(server.LoginUrl());
        ASSERT_TRUE(WaitUntil(
            [&] { return !WebSession::Instance().CookieJar()->cookiesForUrl(site).isEmpty(); }, 20000));
    }
    QList<QByteArray> bodies;
    for (int i = 0; i < 20; ++i) {
        bodies << Body(i, 50 * 1024 + i);
        server.AddDocument(QStringLiteral("/d/doc%1.pdf").arg(i),
                           DocumentOptions::Bytes(bodies.last(), "application/pdf"));
        Add(server.DocumentUrl(QStringLiteral("/d/doc%1.pdf").arg(i)), QStringLiteral("报告%1").arg(i),
            QStringLiteral("pdf"), QStringLiteral("http://list.example/page%1").arg(i));
    }
    // Listed as a Word file, the body is a PDF: the type is corrected on the finished file.
    const int wrong = AddDocument(QStringLiteral("/d/wrong.doc"),
                                  DocumentOptions::Bytes(Body(1, 4000), "application/msword"),
                                  QStringLiteral("错类型"), QStringLiteral("doc"));
    ASSERT_TRUE(RunAll(60000)) << Dump();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Item(i).state, ItemState::Done) << i << " " << Item(i).result.toStdString();
        EXPECT_EQ(Item(i).result, QStringLiteral("完成"));
        EXPECT_EQ(Item(i).percent, QStringLiteral("100%"));
        EXPECT_EQ(Item(i).size, QString::number(bodies[i].size()));
        EXPECT_EQ(Read(QStringLiteral("报告%1.pdf").arg(i)), bodies[i]) << i;
    }
    EXPECT_EQ(Item(wrong).type, QStringLiteral("pdf"));
    EXPECT_EQ(Read(QStringLiteral("错类型.pdf")), Body(1, 4000));
    EXPECT_EQ(Files().size(), 21) << Files().join(QLatin1Char(' ')).toStdString(); // nothing hidden stays

    int seen = 0;
    for (const LoggedRequest &r : server.Requests()) {
        if (!r.path.startsWith(QLatin1String("/d/doc")))
            continue;
        ++seen;
        const int i = r.path.mid(6).chopped(4).toInt();
        EXPECT_EQ(r.referer, QStringLiteral("http://list.example/page%1").arg(i).toLatin1());
        EXPECT_TRUE(r.cookie.contains("dh_session=ok")) << r.cookie.toStdString();
    }
    EXPECT_EQ(seen, 20);
    WebSession::Instance().Profile()->cookieStore()->deleteAllCookies();
    EXPECT_TRUE(
        WaitUntil([&] { return WebSession::Instance().CookieJar()->cookiesForUrl(site).isEmpty(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return daemon.Known() == 0; }, 5000)) << "the daemon's list is left empty";
}

TEST_F(MethodThree, StopThenStartAgain) {
    OpenThree(3);
    for (int i = 0; i < 4; ++i)
        AddSlow(i);
    ASSERT_TRUE(StartUntilRunning(3));
    Control<QPushButton>("Command31")->click();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Item(i).state, ItemState::Failed) << i;
        EXPECT_EQ(Item(i).result, QStringLiteral("已取消"));
    }
    EXPECT_EQ(Item(3).state, ItemState::Waiting);
    // The daemon lets go of them, and what it wrote here goes.
    EXPECT_TRUE(WaitUntil([&] { return daemon.Known() == 0 && Files().isEmpty(); }, 10000))
        << Files().join(QLatin1Char(' ')).toStdString();

    EXPECT_EQ(RedownloadFailed(*window->Model()), 3);
    ASSERT_TRUE(RunAll(30000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Item(i).state, ItemState::Done) << i;
        EXPECT_EQ(Read(QStringLiteral("slow%1.pdf").arg(i)), Body(i, 200000)) << i;
    }
}

TEST_F(MethodThree, DaemonKilledDuringABatchSendsItsItemsBackToWaiting) {
    OpenThree(2);
    for (int i = 0; i < 4; ++i)
        AddSlow(i, 300000, 6);
    ASSERT_TRUE(StartUntilRunning(2));
    const int port = daemon.Port();
    daemon.Kill();
    ASSERT_TRUE(WaitUntil([&] { return Running() == 0; }, 15000)) << "nothing hangs";
    EXPECT_FALSE(window->SchedulerOn());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Item(i).state, ItemState::Waiting) << i;
    EXPECT_TRUE(Item(0).result.startsWith(QStringLiteral("aria2 服务连接中断")))
        << Item(0).result.toStdString();
    EXPECT_TRUE(Status(2).startsWith(QStringLiteral("aria2 服务"))) << Status(2).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Files().isEmpty(); }, 5000))
        << Files().join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(daemon.Start(port));
    ASSERT_TRUE(RunAll(40000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Read(QStringLiteral("slow%1.pdf").arg(i)), Body(i, 300000)) << i;
}

TEST_F(MethodThree, ADaemonThatCannotBeUsedLeavesTheItemsWaitingWithTheReason) {
    OpenThree(2);
    const int a = AddSlow(0, 20000, 1);
    ProgramSettings::Instance().SetAria2Service(daemon.Address(), QStringLiteral("wrong"));
    ASSERT_TRUE(StartUntilStopped(10000));
    EXPECT_EQ(Item(a).state, ItemState::Waiting);
    EXPECT_EQ(Item(a).result, QStringLiteral("aria2 令牌错误"));

    daemon.Kill();
    ProgramSettings::Instance().SetAria2Service(daemon.Address(), kToken);
    ASSERT_TRUE(StartUntilStopped(15000));
    EXPECT_EQ(Item(a).state, ItemState::Waiting);
    EXPECT_TRUE(Item(a).result.startsWith(QStringLiteral("aria2 服务无法连接：")))
        << Item(a).result.toStdString();
    EXPECT_EQ(Files(), QStringList());
}

TEST_F(MethodThree, LimitsMissingDocumentsAndTheSameNameRules) {
    OpenThree(3);
    ProgramSettings::Instance().SetSizeLimitMb(1);
    DocumentOptions big;
    big.size = 3 * 1024 * 1024;
    const int large = AddDocument(QStringLiteral("/big.pdf"), big, QStringLiteral("big"));
    const int missing =
        Add(server.Url(QStringLiteral("/nothing/here.pdf")), QStringLiteral("here"), QStringLiteral("pdf"));
    // The overwrite rule replaces an existing file only once the new one is complete.
    SetRule(2);
    Write(QStringLiteral("old.pdf"), "old contents");
    const int old =
        AddDocument(QStringLiteral("/old.pdf"), DocumentOptions::Bytes(Body(2, 9000), "application/pdf"),
                    QStringLiteral("old"));
    // A link planted under the hidden name the daemon writes does not lead it outside.
    const QString outside = dir.path() + QStringLiteral("/outside.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("outside");
    }
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral(".docharvest-") +
                                         QString::number(Item(old).uid, 36) + QStringLiteral(".dl")));
    ASSERT_TRUE(RunAll(30000));
    EXPECT_EQ(Item(large).state, ItemState::Done);
    EXPECT_EQ(Item(large).percent, QStringLiteral("大文件，跳过"));
    EXPECT_EQ(Item(missing).state, ItemState::Failed);
    EXPECT_EQ(Item(missing).result, QStringLiteral("HTTP 404"));
    EXPECT_EQ(Item(old).state, ItemState::Done);
    EXPECT_EQ(Read(QStringLiteral("old.pdf")), Body(2, 9000));
    // What the daemon wrote of the large one goes once it has let go of it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Files() == QStringList{QStringLiteral("in/old.pdf"), QStringLiteral("outside.txt")};
        },
        5000))
        << Files().join(QLatin1Char(' ')).toStdString();
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("outside"));
}

TEST_F(MethodThree, ClosingTheWindowDuringABatchLeavesNothingInTheDaemon) {
    OpenThree(3);
    for (int i = 0; i < 3; ++i)
        AddSlow(i);
    ASSERT_TRUE(StartUntilRunning(3));
    Close();
    EXPECT_TRUE(WaitUntil([&] { return !window; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return daemon.Known() == 0 && Files().isEmpty(); }, 10000))
        << daemon.Known() << " " << Files().join(QLatin1Char(' ')).toStdString();
}

TEST_F(MethodThree, AnAddressThatIsNoDaemonLeavesTheItemsWaiting) {
    OpenThree(1);
    server.AddDocument(QStringLiteral("/jsonrpc"), DocumentOptions::Html(QStringLiteral("<p>no daemon</p>")));
    ProgramSettings::Instance().SetAria2Service(server.Url(QStringLiteral("/jsonrpc")), kToken);
    const int a = AddSlow(0, 20000, 1);
    ASSERT_TRUE(StartUntilStopped(10000));
    EXPECT_EQ(Item(a).state, ItemState::Waiting);
    EXPECT_TRUE(Item(a).result.startsWith(QStringLiteral("aria2 服务回答无效")))
        << Item(a).result.toStdString();
}

// A daemon reached over an address of another machine writes into its own
// file system: the list shows where it wrote, by its rename rule, and does not
// look into the file. (Here the "other machine" is this one's network address.)
TEST_F(MethodThree, ARemoteDaemonWritesWhereItIsAndTheListSaysSo) {
    QString host;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol && host.isEmpty())
            host = address.toString();
    ASSERT_FALSE(host.isEmpty()) << "the machine needs a network address besides loopback";
    daemon.Kill();
    ASSERT_TRUE(daemon.Start(0, {QStringLiteral("--rpc-listen-all=true")}));
    ProgramSettings::Instance().SetAria2Service(daemon.Address(host), kToken);
    OpenThree(2);
    SetRule(3);
    Write(QStringLiteral("r.pdf"), "kept");
    const int renamed =
        AddDocument(QStringLiteral("/r.pdf"), DocumentOptions::Bytes(Body(3, 6000), "application/pdf"),
                    QStringLiteral("r"));
    const int listed =
        AddDocument(QStringLiteral("/w.doc"), DocumentOptions::Bytes(Body(4, 5000), "application/pdf"),
                    QStringLiteral("w"), QStringLiteral("doc"));
    ASSERT_TRUE(RunAll(30000)) << Dump();
    EXPECT_EQ(Item(renamed).state, ItemState::Done);
    EXPECT_EQ(Item(renamed).name, QStringLiteral("r.1"));
    EXPECT_EQ(Item(renamed).folder, folder);
    EXPECT_EQ(Item(renamed).result, QStringLiteral("完成（远程文件，未检测类型）"));
    EXPECT_EQ(Read(QStringLiteral("r.pdf")), QByteArray("kept"));
    EXPECT_EQ(Read(QStringLiteral("r.1.pdf")), Body(3, 6000));
    EXPECT_EQ(Item(listed).type, QStringLiteral("doc")) << "no detection on a file elsewhere";
    EXPECT_EQ(Read(QStringLiteral("w.doc")), Body(4, 5000));
}

TEST_F(MethodThree, TheOptionsChooseTheServiceAndTestTheConnection) {
    OptionsDialog dialog;
    auto *option = dialog.findChild<QRadioButton *>(QStringLiteral("Option5"));
    auto *address = dialog.findChild<QLineEdit *>(QStringLiteral("Text9"));
    auto *token = dialog.findChild<QLineEdit *>(QStringLiteral("Text10"));
    auto *test = dialog.findChild<QPushButton *>(QStringLiteral("Command4"));
    auto *answer = dialog.findChild<QLabel *>(QStringLiteral("Label18"));
    ASSERT_TRUE(option && address && token && test && answer);
    EXPECT_EQ(option->text(), QStringLiteral("下载方式三（交给 aria2 服务）"));
    EXPECT_EQ(address->text(), daemon.Address());
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);

    const QString version = daemon.Call(QStringLiteral("aria2.getVersion"))
                                .result.toObject()
                                .value(QLatin1String("version"))
                                .toString();
    test->click();
    EXPECT_TRUE(
        WaitUntil([&] { return answer->text() == QStringLiteral("连接成功：aria2 ") + version; }, 10000))
        << answer->text().toStdString();
    token->setText(QStringLiteral("wrong"));
    test->click();
    EXPECT_TRUE(WaitUntil([&] { return answer->text() == QStringLiteral("aria2 令牌错误"); }, 10000))
        << answer->text().toStdString();

    // A malformed address is refused and nothing is stored.
    option->setChecked(true);
    address->setText(QStringLiteral("6800/jsonrpc"));
    Messages::Clear();
    dialog.Confirm();
    EXPECT_EQ(Messages::Shown().size(), 1);
    EXPECT_NE(ProgramSettings::Instance().DownloadMethod(), 3);
    EXPECT_EQ(ProgramSettings::Instance().Aria2Address(), daemon.Address());

    address->setText(daemon.Address(QStringLiteral("localhost")));
    token->setText(kToken);
    dialog.Confirm();
    EXPECT_EQ(ProgramSettings::Instance().DownloadMethod(), 3);
    EXPECT_EQ(ProgramSettings::Instance().Aria2Address(), daemon.Address(QStringLiteral("localhost")));
    EXPECT_EQ(ProgramSettings::Instance().Aria2Secret(), kToken);
}
