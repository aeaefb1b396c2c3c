#include "layout/MainLayout.h"
#include "layout/Fonts.h"
#include "platform/ChoiceWindow.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "shell/frmMain.h"
#include <QFrame>
#include <QLabel>
#include <QPushButton>

const MainLayoutValues& MainLayout(int index) {
    static const MainLayoutValues sizes[3] = {
        {565,
         365,
         9,
         10,
         145,
         281,
         8,
         412,
         QRect(8, 300, 549, 57),
         8,
         20,
         49,
         25,
         53,
         8,
         4,
         QRect(157, 32, 325, 256),
         36,
         44,
         25,
         28,
         60,
         56,
         108,
         96,
         28,
         156,
         133,
         78,
         QRect(500, 126, 57, 57),
         504,
         476,
         154,
         16,
         157,
         468,
         236,
         452},
        {710,
         455,
         11,
         15,
         181,
         345,
         12,
         520,
         QRect(12, 372, 689, 73),
         12,
         28,
         61,
         29,
         67,
         12,
         8,
         QRect(200, 36, 405, 320),
         28,
         52,
         29,
         36,
         56,
         64,
         124,
         128,
         36,
         172,
         169,
         110,
         QRect(632, 168, 57, 57),
         632,
         604,
         196,
         18,
         200,
         588,
         300,
         568},
        {900,
         581,
         15,
         24,
         225,
         437,
         16,
         660,
         QRect(16, 480, 869, 85),
         16,
         32,
         77,
         37,
         84,
         20,
         6,
         QRect(252, 47, 517, 425),
         60,
         72,
         37,
         44,
         96,
         88,
         180,
         196,
         45,
         228,
         224,
         178,
         QRect(796, 200, 93, 93),
         796,
         768,
         248,
         24,
         256,
         748,
         364,
         724},
    };
    return sizes[qBound(0, index, 2)];
}

namespace {
void placeLabel(QLabel* label, int x, int y) {
    label->adjustSize();
    label->move(x, y);
}
} // namespace

// Every step takes its values from the table or from controls placed earlier in the same pass,
// so applying a size again gives the same result and repeated changes never drift.
void frmMain::applyLayout(int index) {
    const MainLayoutValues& v = MainLayout(index);
    sizeIndex_ = index;

    // The client area gets exactly the listed size; border and menu bar keep their own.
    centralWidget()->setFixedSize(v.clientW, v.clientH);
    QFont f(JapaneseFixedFamily());
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(qMax(1, LayoutFontPoints(twipsX_, v.fontNumber)));
    for (QWidget* w : centralWidget()->findChildren<QWidget*>())
        w->setFont(f);

    for (int i = 0; i < 2; ++i) {
        ctlWindow[i]->setGeometry(i == 0 ? v.windowL0 : v.windowL1, v.windowTop, v.windowW,
                                  v.windowH);
        // 60 and 330 twips in from the left and top; 120 and 390 twips smaller.
        lstOder[i]->setGeometry(60 / twipsX_, 330 / twipsY_,
                                (ctlWindow[i]->width() * twipsX_ - 120) / twipsX_,
                                (ctlWindow[i]->height() * twipsY_ - 390) / twipsY_);
    }

    picFunctionBack->setGeometry(v.functionBack);
    cmdFunction[0]->setGeometry(v.bx, v.by, v.bw, v.bh);
    placeLabel(lblFunction[0], v.lx, v.ly);
    for (int i = 1; i < 10; ++i) {
        cmdFunction[i]->setGeometry(cmdFunction[i - 1]->x() + v.pitch, v.by, v.bw, v.bh);
        placeLabel(lblFunction[i], cmdFunction[i]->x(), v.ly);
    }

    lstMain->setGeometry(v.view);
    lstDummy->setGeometry(-500, -500, 0, 0);

    lblOutput[0]->setGeometry(v.ox, v.oy, v.lampSize, v.lampSize);
    linOutput1[0]->setPoints({v.a1, v.y1}, {v.a2, v.y2});
    linOutput2[0]->setPoints({v.a2, v.y2}, {v.a3, v.y2});
    for (int i = 1; i < 8; ++i) {
        lblOutput[i]->setGeometry(v.ox, lblOutput[i - 1]->y() + v.lampStep, v.lampSize, v.lampSize);
        const QPoint start(v.a1, linOutput1[i - 1]->from().y() + v.wireStep);
        const QPoint bend(v.a2, linOutput1[i - 1]->to().y() + 16);
        linOutput1[i]->setPoints(start, bend);
        linOutput2[i]->setPoints(bend, {v.a3, bend.y()});
    }

    imgIO->setGeometry(v.ix, v.iy, 30, 153);
    lblInput->setGeometry(v.input);
    linInput->setPoints({v.c1, v.cy}, {v.c2, v.cy});

    placeLabel(lblProgram[0], v.p0, v.rowTop);
    placeLabel(lblProgram[1], v.p1, v.rowTop);
    placeLabel(lblFileName, v.fx, v.rowTop);
    placeLabel(lblList, v.nx, v.rowTop);

    adjustSize();
    setFixedSize(sizeHint());
}

void frmMain::SetMainFormControls640() {
    applyLayout(0);
}
void frmMain::SetMainFormControls800() {
    applyLayout(1);
}
void frmMain::SetMainFormControls1024() {
    applyLayout(2);
}

// The size menu: hide, move the check mark, lay out, show again at the same top-left corner.
void frmMain::chooseWindowSize(int index) {
    const QPoint corner = pos();
    const bool shown = isVisible();
    hide();
    for (QAction* a : mnuWindowSize)
        a->setChecked(false);
    if (index == 0)
        SetMainFormControls640();
    else if (index == 1)
        SetMainFormControls800();
    else
        SetMainFormControls1024();
    mnuWindowSize[index]->setChecked(true);
    move(corner);
    if (shown)
        show();
}
