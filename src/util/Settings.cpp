#include "util/Settings.h"

#include "util/AppInfo.h"

#include <QSettings>
#include <memory>

namespace dh {
namespace {
std::unique_ptr<QSettings> &store() {
    static std::unique_ptr<QSettings> s;
    if (!s)
        s = std::make_unique<QSettings>(QStringLiteral("Docharvest"), AppTitle());
    return s;
}
QString fullKey(const QString &section, const QString &key) {
    return section + QLatin1Char('/') + key;
}
QString sectionOf(const SettingKey &key, const QString &window) {
    const QString s = QString::fromUtf8(key.section);
    return s.isEmpty() ? window : s;
}
} // namespace

QString Settings::Read(const QString &section, const QString &key, const QString &defaultValue) {
    const QVariant v = store()->value(fullKey(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

void Settings::Write(const QString &section, const QString &key, const QString &value) {
    store()->setValue(fullKey(section, key), value);
    store()->sync();
}

QString Settings::Read(const SettingKey &key, const QString &window) {
    return ReadOr(key, QString::fromUtf8(key.defaultValue), window);
}

QString Settings::ReadOr(const SettingKey &key, const QString &defaultValue, const QString &window) {
    return Read(sectionOf(key, window), QString::fromUtf8(key.key), defaultValue);
}

int Settings::ReadInt(const SettingKey &key, const QString &window) {
    return ToIntOr(Read(key, window), ToIntOr(QString::fromUtf8(key.defaultValue), 0));
}

double Settings::ReadDouble(const SettingKey &key, const QString &window) {
    return ToDoubleOr(Read(key, window), ToDoubleOr(QString::fromUtf8(key.defaultValue), 0));
}

void Settings::Write(const SettingKey &key, const QString &value, const QString &window) {
    Write(sectionOf(key, window), QString::fromUtf8(key.key), value);
}

void Settings::Write(const SettingKey &key, int value, const QString &window) {
    Write(key, QString::number(value), window);
}

void Settings::UseFile(const QString &path) {
    store() = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString Settings::Location() {
    return store()->fileName();
}

QString NumberText(double value) {
    return QString::number(value, 'g', 15);
}

int ToIntOr(const QString &text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        return v;
    const double d = text.trimmed().toDouble(&ok);
    return ok && d > -2e9 && d < 2e9 ? int(d) : fallback;
}

double ToDoubleOr(const QString &text, double fallback) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : fallback;
}

double ValidSizeLimitMb(double stored) {
    return stored >= MinSizeLimitMb && stored <= MaxSizeLimitMb
               ? stored
               : ToIntOr(QString::fromUtf8(Keys::FileMaxSize.defaultValue), 10);
}

} // namespace dh
