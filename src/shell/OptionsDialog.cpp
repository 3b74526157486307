#include "shell/OptionsDialog.h"

#include "net/Aria2Rpc.h"
#include "ui/DesktopHelpers.h"
#include "ui/Messages.h"
#include "util/FileHelpers.h"
#include "util/ProgramSettings.h"
#include "util/Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace dh {
namespace {

// A label whose run of spaces holds a text box: the box is drawn in the blank
// and the text after the blank moves aside to make room for it.
class BlankLabel : public QLabel {
public:
    BlankLabel(const QString &text, QLineEdit *box, QWidget *parent) : QLabel(text, parent), m_box(box) {
        box->setParent(this);
        box->setFixedWidth(64);
        box->setAlignment(Qt::AlignRight);
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        m_before = text.left(blank);
        m_after = text.mid(blank).trimmed();
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(m_before) + m_box->width() + fm.horizontalAdvance(m_after) + 2 * kGap,
                qMax(fm.height(), m_box->sizeHint().height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        m_box->move(QFontMetrics(font()).horizontalAdvance(m_before) + kGap,
                    (height() - m_box->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QRect line(0, 0, width(), height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_before);
        painter.drawText(line.adjusted(m_box->geometry().right() + 1 + kGap, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, m_after);
    }

private:
    static constexpr int kGap = 4;
    QLineEdit *m_box;
    QString m_before;
    QString m_after;
};

const QString kFolderError = QStringLiteral("下载文件默认保存路径设置错误！");
const QString kServiceError = QStringLiteral("aria2 服务地址格式不对！(如：http://127.0.0.1:6800/jsonrpc)");

// The typed size limit as a number, or nothing.
std::optional<double> sizeLimit(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool validPort(const QString &port) {
    bool ok = false;
    const int value = port.toInt(&ok);
    return IsDecimalDigits(port) && ok && value >= 1 && value <= 65535;
}

} // namespace

OptionsDialog::OptionsDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fOption"));
    setModal(true);

    auto *label1 = Named(new QLabel(QStringLiteral("下载方式："), this), "Label1");
    m_option1 = Named(new QRadioButton(QStringLiteral("下载方式一 (支持HTTP，单线程，代理服务器下载)"), this),
                      "Option1");
    m_option2 = Named(new QRadioButton(QStringLiteral("下载方式二 (支持HTTP，多线程下载)"), this), "Option2");
    m_option5 = Named(new QRadioButton(QStringLiteral("下载方式三（交给 aria2 服务）"), this), "Option5");
    m_option1->setChecked(true);
    auto *label16 = Named(new QLabel(QStringLiteral("服务地址："), this), "Label16");
    m_text9 = Named(new QLineEdit(this), "Text9");
    m_text9->setPlaceholderText(QString::fromLatin1(Keys::Aria2Address.defaultValue));
    auto *label17 = Named(new QLabel(QStringLiteral("令牌："), this), "Label17");
    m_text10 = Named(new QLineEdit(this), "Text10");
    m_text10->setEchoMode(QLineEdit::Password);
    auto *command4 = Named(new QPushButton(QStringLiteral("测试连接"), this), "Command4");
    command4->setAutoDefault(false);
    m_label18 = Named(new QLabel(this), "Label18");
    m_label18->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_check1 = Named(new QCheckBox(QStringLiteral("下载使用代理服务器"), this), "Check1");
    auto *label14 = Named(new QLabel(QStringLiteral("地址："), this), "Label14");
    m_text6 = Named(new QLineEdit(this), "Text6");
    auto *label6 =
        Named(new QLabel(QStringLiteral("(如：proxy.example.com 或者 192.168.0.1)"), this), "Label6");
    auto *label15 = Named(new QLabel(QStringLiteral("端口："), this), "Label15");
    m_text8 = Named(new QLineEdit(this), "Text8");
    auto *label10 = Named(new QLabel(QStringLiteral("(如：3128 或者 80 等等)"), this), "Label10");
    m_check2 = Named(new QCheckBox(QStringLiteral("提取网页信息时，提示下载保存路径"), this), "Check2");
    auto *frame1 = Named(new QGroupBox(QStringLiteral("谷歌搜索语言"), this), "Frame1");
    m_option3 = Named(new QRadioButton(QStringLiteral("中文"), frame1), "Option3");
    m_option4 = Named(new QRadioButton(QStringLiteral("英文"), frame1), "Option4");
    m_option3->setChecked(true);
    m_text1 = Named(new QLineEdit(QStringLiteral("10"), this), "Text1");
    auto *label2 =
        Named(new BlankLabel(QStringLiteral("下载文件大小不超过：       MB"), m_text1, this), "Label2");
    auto *label3 = Named(new QLabel(QStringLiteral("下载文件默认保存路径："), this), "Label3");
    m_text2 = Named(new QLineEdit(this), "Text2");
    m_text2->setMinimumWidth(320);
    auto *command3 = Named(new QPushButton(QStringLiteral("指定"), this), "Command3");
    auto *command1 = Named(new QPushButton(QStringLiteral("确定"), this), "Command1");
    auto *command2 = Named(new QPushButton(QStringLiteral("关闭"), this), "Command2");
    command3->setAutoDefault(false);
    command2->setAutoDefault(false);
    command1->setDefault(true);

    auto *frameLayout = new QHBoxLayout(frame1);
    frameLayout->addWidget(m_option3);
    frameLayout->addWidget(m_option4);
    frameLayout->addStretch();

    auto *proxy = new QGridLayout;
    proxy->setContentsMargins(24, 0, 0, 0);
    proxy->addWidget(label14, 0, 0);
    proxy->addWidget(m_text6, 0, 1);
    proxy->addWidget(label6, 0, 2);
    proxy->addWidget(label15, 1, 0);
    proxy->addWidget(m_text8, 1, 1);
    proxy->addWidget(label10, 1, 2);

    auto *service = new QGridLayout;
    service->setContentsMargins(24, 0, 0, 0);
    service->addWidget(label16, 0, 0);
    service->addWidget(m_text9, 0, 1);
    service->addWidget(label17, 1, 0);
    service->addWidget(m_text10, 1, 1);
    service->addWidget(command4, 1, 2);
    service->addWidget(m_label18, 2, 1, 1, 2);
    service->setColumnStretch(1, 1);

    auto *folder = new QHBoxLayout;
    folder->addWidget(m_text2, 1);
    folder->addWidget(command3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(command1);
    buttons->addWidget(command2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(m_option1);
    layout->addWidget(m_option2);
    layout->addWidget(m_option5);
    layout->addLayout(service);
    layout->addWidget(m_check1);
    layout->addLayout(proxy);
    layout->addWidget(m_check2);
    layout->addWidget(frame1);
    layout->addWidget(label2);
    layout->addWidget(label3);
    layout->addLayout(folder);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(command1, &QPushButton::clicked, this, &OptionsDialog::Confirm);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(command3, &QPushButton::clicked, this, &OptionsDialog::chooseFolder);
    connect(command4, &QPushButton::clicked, this, &OptionsDialog::TestService);

    load();
}

void OptionsDialog::load() {
    setWindowTitle(DialogCaption(QStringLiteral("设置")));
    const ProgramSettings &settings = ProgramSettings::Instance();
    m_check1->setChecked(settings.ProxyEnabled());
    m_text6->setText(settings.ProxyHost());
    m_text8->setText(settings.ProxyPort());
    if (settings.DownloadMethod() == 2)
        m_option2->setChecked(true);
    else if (settings.DownloadMethod() == 3)
        m_option5->setChecked(true);
    else
        m_option1->setChecked(true);
    m_text9->setText(settings.Aria2Address());
    m_text10->setText(settings.Aria2Secret());
    if (settings.SearchLanguage() == QLatin1String("en"))
        m_option4->setChecked(true);
    else
        m_option3->setChecked(true);
    m_check2->setChecked(settings.AskSaveLocation());
    m_text1->setText(NumberText(settings.SizeLimitMb()));
    m_text2->setText(settings.DownloadFolder());
}

// aria2.getVersion of the address and token as typed, answered in the label;
// a new test replaces the one before.
void OptionsDialog::TestService() {
    delete m_test;
    const Aria2Endpoint endpoint = Aria2Endpoint::FromText(m_text9->text(), m_text10->text());
    if (!endpoint.IsValid()) {
        m_label18->setText(kServiceError);
        return;
    }
    m_label18->setText(QStringLiteral("正在连接……"));
    m_test = new Aria2Rpc(endpoint, this);
    m_test->Send(QStringLiteral("aria2.getVersion"), {}, m_label18, [this](const Aria2Reply &reply) {
        m_label18->setText(reply.Ok() ? QStringLiteral("连接成功：aria2 ") +
                                            reply.result.toObject().value(QLatin1String("version")).toString()
                                      : Aria2FailureText(reply));
    });
}

void OptionsDialog::chooseFolder() {
    m_text2->setText(BrowseForFolder(this, m_text2->text(), QStringLiteral("请选择要浏览的文件夹:")));
}

void OptionsDialog::Confirm() {
    const std::optional<double> limit = sizeLimit(m_text1->text());
    if (!limit || *limit < MinSizeLimitMb || *limit > MaxSizeLimitMb) {
        Messages::Show(this,
                       limit ? QStringLiteral("文件大小必须在1到1000000之间！")
                             : QStringLiteral("文件大小必须为数字！"),
                       MsgIcon::Error);
        m_text1->setFocus();
        m_text1->selectAll();
        return;
    }
    if (!Aria2Endpoint::FromText(m_text9->text(), {}).IsValid()) {
        Messages::Show(this, kServiceError, MsgIcon::Error);
        m_text9->setFocus();
        m_text9->selectAll();
        return;
    }
    // Each value takes effect as it is stored; the open windows follow.
    ProgramSettings &settings = ProgramSettings::Instance();
    settings.SetAria2Service(m_text9->text(), m_text10->text());
    settings.SetDownloadMethod(m_option5->isChecked() ? 3 : m_option2->isChecked() ? 2 : 1);
    settings.SetProxy(m_check1->isChecked(), m_text6->text(), m_text8->text());
    if (settings.ProxyEnabled() && (settings.ProxyHost().isEmpty() || !validPort(settings.ProxyPort())))
        Messages::Show(this, QStringLiteral("代理服务器网址或者端口格式不对！"), MsgIcon::Error);
    settings.SetAskSaveLocation(m_check2->isChecked());
    settings.SetSearchLanguage(m_option4->isChecked() ? QStringLiteral("en") : QStringLiteral("zh-CN"));
    settings.SetSizeLimitMb(*limit);

    QString folder = m_text2->text().trimmed();
    // A relative folder would land wherever the program happened to start.
    if (folder.isEmpty() || !QDir::isAbsolutePath(QDir::fromNativeSeparators(folder))) {
        Messages::Show(this, kFolderError, MsgIcon::Error);
        return;
    }
    folder = CreateFolderPath(WithTrailingSeparator(folder));
    m_text2->setText(folder);
    if (folder.isEmpty()) {
        Messages::Show(this, kFolderError, MsgIcon::Error);
        return;
    }
    settings.SetDownloadFolder(folder);
    accept();
}

} // namespace dh
