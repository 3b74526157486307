#pragma once
// Where a main window opens: its place and size are kept in its own settings
// section, in twips, with the screen size they were taken on.
#include <QSize>
#include <QString>

class QWidget;

namespace dh {

// Screen width and height in pixels joined by "*".
QString ScreenSizeText();
void SaveWindowGeometry(QWidget *window);
// The stored place and size; a window closed maximized opens maximized. On a
// first run or another screen: `firstSize` (or the widget's own size when
// empty), centred. Always within the screen.
void RestoreWindowGeometry(QWidget *window, QSize firstSize = {});

} // namespace dh
