#pragma once
#include "layout/Fonts.h"
#include <QScreen>
#include <QWidget>

// The small dialogs lay themselves out in pixels with fonts scaled by the screen's twips per
// pixel (15 at 96 dots per inch, 12 at 120).
inline int WidgetTwipsPerPixel(const QWidget* w) {
    return ScreenTwipsPerPixel(double(w->logicalDpiX()));
}

// Sets the point size of w's font, leaving the face alone; sizes below 1 keep 1.
inline void SetFontPoints(QWidget* w, int points) {
    QFont font = w->font();
    font.setPointSize(points > 0 ? points : 1);
    w->setFont(font);
}

// Centres the window on its screen: (screen − window) \ 2 in each direction.
inline void CentreOnScreen(QWidget* w) {
    const QScreen* screen = w->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = w->frameGeometry().size();
    w->move(area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2);
}
