#include "ui/WindowGeometry.h"

#include "util/Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace dh {
namespace {
constexpr int kTwipsPerPixel = 15;
} // namespace

QString ScreenSizeText() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return QStringLiteral("%1*%2").arg(size.width()).arg(size.height());
}

void SaveWindowGeometry(QWidget *window) {
    const QString name = window->objectName();
    if (window->isMaximized()) {
        Settings::Write(name, QStringLiteral("分辨率"), QStringLiteral("0*0"));
        return;
    }
    const QRect g = window->geometry();
    Settings::Write(name, QStringLiteral("分辨率"), ScreenSizeText());
    Settings::Write(name, QStringLiteral("上"), QString::number(g.top() * kTwipsPerPixel));
    Settings::Write(name, QStringLiteral("左"), QString::number(g.left() * kTwipsPerPixel));
    Settings::Write(name, QStringLiteral("宽"), QString::number(g.width() * kTwipsPerPixel));
    Settings::Write(name, QStringLiteral("高"), QString::number(g.height() * kTwipsPerPixel));
}

void RestoreWindowGeometry(QWidget *window, QSize firstSize) {
    const QString name = window->objectName();
    auto readInt = [&](const SettingKey &key) {
        return ToIntOr(Settings::Read(name, QString::fromUtf8(key.key), QString::fromUtf8(key.defaultValue)),
                       ToIntOr(QString::fromUtf8(key.defaultValue), 0));
    };
    const QString stored = Settings::Read(name, QString::fromUtf8(Keys::ScreenSize.key),
                                          QString::fromUtf8(Keys::ScreenSize.defaultValue));
    if (stored == QLatin1String("0*0")) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    QRect place;
    if (stored != ScreenSizeText()) {
        const QSize size =
            (firstSize.isEmpty() ? window->size() : firstSize).boundedTo(available.size() * 0.95);
        place = QRect(QPoint(), size);
        place.moveCenter(available.center());
    } else {
        const int top = std::max(0, readInt(Keys::Top));
        const int left = std::max(0, readInt(Keys::Left));
        const int width = std::max(4000, readInt(Keys::Width));
        const int height = std::max(3000, readInt(Keys::Height));
        place = QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                      height / kTwipsPerPixel);
        place.setSize(place.size().boundedTo(available.size()));
        // Kept on the screen when it was left partly off it.
        place.moveRight(std::min(place.right(), available.right()));
        place.moveBottom(std::min(place.bottom(), available.bottom()));
    }
    window->setGeometry(place);
}

} // namespace dh
