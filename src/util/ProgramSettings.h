#pragma once
// The program-wide settings, one object for the whole program: typed
// accessors over the settings store ("设置" and "专利下载"). The store keeps
// its values in memory, so the accessors read them there and no window holds
// a copy that could fall behind; every change goes through the setters, which
// store it at once and tell the open windows through changed().
#include <QObject>
#include <QString>

namespace dh {

class ProgramSettings : public QObject {
    Q_OBJECT
public:
    enum class Value {
        SizeLimit,
        DownloadMethod,
        ThreadPosition,
        PerSiteLimit,
        Proxy,
        AskSaveLocation,
        SearchLanguage,
        DownloadFolder,
        SameNameRule,
        SaveLocationChoice, // the save location dialog's choices of this run
        Aria2Service,
    };
    Q_ENUM(Value)

    static ProgramSettings &Instance();

    // The size limit of a download in MB: 1 to 1 000 000; anything else
    // stored (0, 1e300, inf, text) reads as the default of 10.
    double SizeLimitMb() const;
    qint64 SizeLimitBytes() const;
    int DownloadMethod() const; // 1, 2 or 3 in use; other stored numbers as they are
    int ThreadPosition() const; // the index of the thread count
    int PerSiteLimit() const;   // 1 to 6
    bool ProxyEnabled() const;
    QString ProxyHost() const; // trimmed
    QString ProxyPort() const; // trimmed
    // "提取网页信息时提示下载保存路径": the save folder is asked for (and given to
    // the extracted rows) before a search run.
    bool AskSaveLocation() const;
    QString SearchLanguage() const; // "zh-CN" when none is stored
    // With its separator; the default download folder when none is stored.
    QString DownloadFolder() const;
    QString SameNameRule() const; // the rule's caption as stored
    // Method three's download service: its RPC address (trimmed) and secret token.
    QString Aria2Address() const;
    QString Aria2Secret() const;

    void SetSizeLimitMb(double mb);
    void SetDownloadMethod(int method);
    void SetThreadPosition(int position);
    void SetPerSiteLimit(int limit);
    void SetProxy(bool enabled, const QString &host, const QString &port);
    void SetAskSaveLocation(bool ask);
    void SetSearchLanguage(const QString &language);
    void SetDownloadFolder(const QString &folder);
    void SetSameNameRule(const QString &caption);
    void SetAria2Service(const QString &address, const QString &secret);

    // The save location dialog's choices of this run, not stored: name files
    // after their addresses, and whether the dialog was last cancelled.
    bool UseOriginalFileName() const { return m_useOriginalFileName; }
    bool SaveLocationCancelled() const { return m_saveLocationCancelled; }
    void SetSaveLocationChoice(bool useOriginalFileName, bool cancelled);

signals:
    // After every setter call, also when the value stayed the same: a window
    // that follows a value applies it again.
    void changed(dh::ProgramSettings::Value value);

private:
    ProgramSettings() = default;

    bool m_useOriginalFileName = false;
    bool m_saveLocationCancelled = false;
};

} // namespace dh
