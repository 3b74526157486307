#pragma once
// The options dialog (fOption): transfer method (and method three's aria2
// service), proxy, the save-location prompt, search language, size limit and
// default download folder. It shows the program-wide settings and on OK
// writes them through the settings object, which the open windows follow.
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QLabel;
class QRadioButton;

namespace dh {

class Aria2Rpc;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget *parent = nullptr);

    // Command1: validate and save; closes the dialog when the folder step succeeds.
    void Confirm();
    // Command4 "测试连接": the service's version, or why it cannot be reached, in Label18.
    void TestService();

private:
    void load();
    void chooseFolder();

    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QRadioButton *m_option5 = nullptr;
    QLineEdit *m_text9 = nullptr;
    QLineEdit *m_text10 = nullptr;
    QLabel *m_label18 = nullptr;
    QPointer<Aria2Rpc> m_test;
    QCheckBox *m_check1 = nullptr;
    QLineEdit *m_text6 = nullptr;
    QLineEdit *m_text8 = nullptr;
    QCheckBox *m_check2 = nullptr;
    QRadioButton *m_option3 = nullptr;
    QRadioButton *m_option4 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QLineEdit *m_text2 = nullptr;
};

} // namespace dh
