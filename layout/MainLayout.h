#pragma once
#include <QRect>

// One size of the main window: every listed position, in pixels of the client area.
struct MainLayoutValues {
    int clientW, clientH, fontNumber;
    int windowTop, windowW, windowH, windowL0, windowL1;
    QRect functionBack;
    int bx, by, bw, bh, pitch, lx, ly;
    QRect view;
    int ox, oy, lampSize, lampStep;
    int a1, y1, a2, y2, wireStep, a3;
    int ix, iy;
    QRect input;
    int c1, c2, cy;
    int rowTop, p0, p1, fx, nx;
};

// Index 0: "ノーマル (640 x 480)", 1: "拡張１ (800 x 600)", 2: "拡張２ (1024 x 768以上)".
const MainLayoutValues& MainLayout(int index);
