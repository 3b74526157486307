#include "util/ProgramSettings.h"

#include "util/FileHelpers.h"
#include "util/Settings.h"

#include <algorithm>

namespace dh {

ProgramSettings &ProgramSettings::Instance() {
    static ProgramSettings *settings = new ProgramSettings; // lives as long as the program
    return *settings;
}

double ProgramSettings::SizeLimitMb() const {
    return ValidSizeLimitMb(Settings::ReadDouble(Keys::FileMaxSize));
}

qint64 ProgramSettings::SizeLimitBytes() const {
    return qint64(SizeLimitMb() * 1024.0 * 1024.0);
}

int ProgramSettings::DownloadMethod() const {
    return Settings::ReadInt(Keys::DownloadMethod);
}

int ProgramSettings::ThreadPosition() const {
    return Settings::ReadInt(Keys::ThreadPosition);
}

int ProgramSettings::PerSiteLimit() const {
    return std::clamp(Settings::ReadInt(Keys::PerSiteLimit), 1, 6);
}

bool ProgramSettings::ProxyEnabled() const {
    return Settings::ReadInt(Keys::ProxyEnabled) == 1;
}

QString ProgramSettings::ProxyHost() const {
    return Settings::Read(Keys::ProxyHost).trimmed();
}

QString ProgramSettings::ProxyPort() const {
    return Settings::Read(Keys::ProxyPort).trimmed();
}

bool ProgramSettings::AskSaveLocation() const {
    return Settings::ReadInt(Keys::AskSaveLocation) == 1;
}

QString ProgramSettings::SearchLanguage() const {
    const QString language = Settings::Read(Keys::SearchLanguage);
    return language.isEmpty() ? QStringLiteral("zh-CN") : language;
}

QString ProgramSettings::DownloadFolder() const {
    return WithTrailingSeparator(Settings::ReadOr(Keys::DownloadFolder, DefaultDownloadFolder()));
}

QString ProgramSettings::SameNameRule() const {
    return Settings::Read(Keys::SameNameRule);
}

QString ProgramSettings::Aria2Address() const {
    return Settings::Read(Keys::Aria2Address).trimmed();
}

QString ProgramSettings::Aria2Secret() const {
    return Settings::Read(Keys::Aria2Secret);
}

void ProgramSettings::SetSizeLimitMb(double mb) {
    Settings::Write(Keys::FileMaxSize, NumberText(mb));
    emit changed(Value::SizeLimit);
}

void ProgramSettings::SetDownloadMethod(int method) {
    Settings::Write(Keys::DownloadMethod, method);
    emit changed(Value::DownloadMethod);
}

void ProgramSettings::SetThreadPosition(int position) {
    Settings::Write(Keys::ThreadPosition, position);
    emit changed(Value::ThreadPosition);
}

void ProgramSettings::SetPerSiteLimit(int limit) {
    Settings::Write(Keys::PerSiteLimit, limit);
    emit changed(Value::PerSiteLimit);
}

void ProgramSettings::SetProxy(bool enabled, const QString &host, const QString &port) {
    Settings::Write(Keys::ProxyEnabled, enabled ? 1 : 0);
    Settings::Write(Keys::ProxyHost, host.trimmed());
    Settings::Write(Keys::ProxyPort, port.trimmed());
    emit changed(Value::Proxy);
}

void ProgramSettings::SetAskSaveLocation(bool ask) {
    Settings::Write(Keys::AskSaveLocation, ask ? 1 : 0);
    emit changed(Value::AskSaveLocation);
}

void ProgramSettings::SetSearchLanguage(const QString &language) {
    Settings::Write(Keys::SearchLanguage, language);
    emit changed(Value::SearchLanguage);
}

void ProgramSettings::SetDownloadFolder(const QString &folder) {
    Settings::Write(Keys::DownloadFolder, WithTrailingSeparator(folder));
    emit changed(Value::DownloadFolder);
}

void ProgramSettings::SetSameNameRule(const QString &caption) {
    Settings::Write(Keys::SameNameRule, caption);
    emit changed(Value::SameNameRule);
}

void ProgramSettings::SetAria2Service(const QString &address, const QString &secret) {
    Settings::Write(Keys::Aria2Address, address.trimmed());
    Settings::Write(Keys::Aria2Secret, secret);
    emit changed(Value::Aria2Service);
}

void ProgramSettings::SetSaveLocationChoice(bool useOriginalFileName, bool cancelled) {
    m_useOriginalFileName = useOriginalFileName;
    m_saveLocationCancelled = cancelled;
    emit changed(Value::SaveLocationChoice);
}

} // namespace dh
