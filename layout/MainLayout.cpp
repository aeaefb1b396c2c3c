/*
 * Holds the three window sizes as a table and turns one of them into the place of every control.
 * MainWindowGeometry builds each repeated control from the first one and a step, and converts the
 * choice lists' twip insets with the screen's twips per pixel. When the scale is not 1, it passes
 * the whole result through ScaledGeometry. FitScreenScale picks that scale by comparing the
 * largest size with the screen's free area.
 */
#include "layout/MainLayout.h"
#include "layout/Fonts.h"
#include <QtGlobal>

// An index outside 0 to 2 is clamped, so FitScreenIndex (3) reads the largest size.
const MainLayoutValues& MainLayout(int index) {
    static const MainLayoutValues sizes[3] = {
        {
            // client area
            .clientW = 565,
            .clientH = 365,
            .fontNumber = 9,
            // choice windows
            .windowTop = 10,
            .windowW = 145,
            .windowH = 281,
            .windowLeft0 = 8,
            .windowLeft1 = 412,
            // function buttons
            .functionBack = QRect(8, 300, 549, 57),
            .buttonX = 8,
            .buttonY = 20,
            .buttonW = 49,
            .buttonH = 25,
            .buttonPitch = 53,
            .keyLabelX = 8,
            .keyLabelY = 4,
            // program list
            .programList = QRect(157, 32, 325, 256),
            // output lamps and their two wires each
            .lampX = 36,
            .lampY = 44,
            .lampSize = 25,
            .lampStep = 28,
            .wireStartX = 60,
            .wireStartY = 56,
            .wireBendX = 108,
            .wireBendY = 96,
            .wireStep = 28,
            .wireEndX = 156,
            // board picture and input
            .boardX = 133,
            .boardY = 78,
            .inputLamp = QRect(500, 126, 57, 57),
            .inputWireX1 = 504,
            .inputWireX2 = 476,
            .inputWireY = 154,
            // label row: heading, "行", file name, line count
            .labelRowY = 16,
            .headingX = 157,
            .lineWordX = 468,
            .fileNameX = 236,
            .lineCountX = 452,
        },
        {
            // client area
            .clientW = 710,
            .clientH = 455,
            .fontNumber = 11,
            // choice windows
            .windowTop = 15,
            .windowW = 181,
            .windowH = 345,
            .windowLeft0 = 12,
            .windowLeft1 = 520,
            // function buttons
            .functionBack = QRect(12, 372, 689, 73),
            .buttonX = 12,
            .buttonY = 28,
            .buttonW = 61,
            .buttonH = 29,
            .buttonPitch = 67,
            .keyLabelX = 12,
            .keyLabelY = 8,
            // program list
            .programList = QRect(200, 36, 405, 320),
            // output lamps and their two wires each
            .lampX = 28,
            .lampY = 52,
            .lampSize = 29,
            .lampStep = 36,
            .wireStartX = 56,
            .wireStartY = 64,
            .wireBendX = 124,
            .wireBendY = 128,
            .wireStep = 36,
            .wireEndX = 172,
            // board picture and input
            .boardX = 169,
            .boardY = 110,
            .inputLamp = QRect(632, 168, 57, 57),
            .inputWireX1 = 632,
            .inputWireX2 = 604,
            .inputWireY = 196,
            // label row: heading, "行", file name, line count
            .labelRowY = 18,
            .headingX = 200,
            .lineWordX = 588,
            .fileNameX = 300,
            .lineCountX = 568,
        },
        {
            // client area
            .clientW = 900,
            .clientH = 581,
            .fontNumber = 15,
            // choice windows
            .windowTop = 24,
            .windowW = 225,
            .windowH = 437,
            .windowLeft0 = 16,
            .windowLeft1 = 660,
            // function buttons
            .functionBack = QRect(16, 480, 869, 85),
            .buttonX = 16,
            .buttonY = 32,
            .buttonW = 77,
            .buttonH = 37,
            .buttonPitch = 84,
            .keyLabelX = 20,
            .keyLabelY = 6,
            // program list
            .programList = QRect(252, 47, 517, 425),
            // output lamps and their two wires each
            .lampX = 60,
            .lampY = 72,
            .lampSize = 37,
            .lampStep = 44,
            .wireStartX = 96,
            .wireStartY = 88,
            .wireBendX = 180,
            .wireBendY = 196,
            .wireStep = 45,
            .wireEndX = 228,
            // board picture and input
            .boardX = 224,
            .boardY = 178,
            .inputLamp = QRect(796, 200, 93, 93),
            .inputWireX1 = 796,
            .inputWireX2 = 768,
            .inputWireY = 248,
            // label row: heading, "行", file name, line count
            .labelRowY = 24,
            .headingX = 256,
            .lineWordX = 748,
            .fileNameX = 364,
            .lineCountX = 724,
        },
    };
    return sizes[qBound(0, index, 2)];
}

namespace {
// Rounds to the nearest pixel, halves away from zero: 53 at scale 1.5 is 79.5, giving 80.
int Scaled(int v, double s) {
    return qRound(v * s);
}
QPoint Scaled(QPoint p, double s) {
    return QPoint(Scaled(p.x(), s), Scaled(p.y(), s));
}
// Example at scale 1.5: QRect(8, 300, 549, 57) has corners (8,300) and (557,357), scaled to
// (12,450) and (836,536), giving width 824 and height 86.
QRect Scaled(const QRect& r, double s) {
    // Corners scaled, so that neighbouring controls stay neighbours.
    return QRect(Scaled(r.topLeft(), s),
                 Scaled(r.topLeft() + QPoint(r.width(), r.height()), s) - QPoint(1, 1));
}
QLine Scaled(const QLine& l, double s) {
    return QLine(Scaled(l.p1(), s), Scaled(l.p2(), s));
}
template <class T, size_t N> void ScaleAll(std::array<T, N>& items, double s) {
    for (T& item : items)
        item = Scaled(item, s);
}

// Scales every field of a geometry already built; the font keeps at least one point however small
// the scale.
MainGeometry ScaledGeometry(MainGeometry g, double s) {
    g.client = QSize(Scaled(g.client.width(), s), Scaled(g.client.height(), s));
    g.fontPoints = qMax(1, Scaled(g.fontPoints, s));
    ScaleAll(g.choiceWindows, s);
    ScaleAll(g.choiceLists, s);
    g.functionBack = Scaled(g.functionBack, s);
    ScaleAll(g.buttons, s);
    ScaleAll(g.keyLabels, s);
    g.programList = Scaled(g.programList, s);
    ScaleAll(g.lamps, s);
    ScaleAll(g.lampWires, s);
    ScaleAll(g.lampLeads, s);
    g.boardPicture = Scaled(g.boardPicture, s);
    g.boardLabel = Scaled(g.boardLabel, s);
    g.inputLamp = Scaled(g.inputLamp, s);
    g.inputWire = Scaled(g.inputWire, s);
    g.heading = Scaled(g.heading, s);
    g.lineWord = Scaled(g.lineWord, s);
    g.fileName = Scaled(g.fileName, s);
    g.lineCount = Scaled(g.lineCount, s);
    return g;
}
} // namespace

// Each axis takes 90 % of the free space, less the frame, over the largest client size, and the
// smaller ratio wins. Example: 1920 x 1080 free with 20 x 60 extra gives min(1708/900, 912/581) =
// min(1.898, 1.570) = 1.570.
double FitScreenScale(QSize available, QSize extra) {
    const MainLayoutValues& v = MainLayout(2);
    return qMin((available.width() * 0.9 - extra.width()) / v.clientW,
                (available.height() * 0.9 - extra.height()) / v.clientH);
}

MainGeometry MainWindowGeometry(int index, int twipsX, int twipsY, double scale) {
    const MainLayoutValues& v = MainLayout(index);
    MainGeometry g;
    g.client = QSize(v.clientW, v.clientH);
    // Integer arithmetic: font number 9 gives 15*9/15 = 9 points at 15 twips per pixel, and
    // 12*9/15 = 7 at 12.
    g.fontPoints = qMax(1, LayoutFontPoints(twipsX, v.fontNumber));

    for (int i = 0; i < 2; ++i) {
        const QRect window(i == 0 ? v.windowLeft0 : v.windowLeft1, v.windowTop, v.windowW,
                           v.windowH);
        // Both twips values divide here, so neither may be 0. At 15 twips per pixel in size 0 (145
        // x 281), the list is x 60/15 = 4, y 330/15 = 22, width (2175-120)/15 = 137, height
        // (4215-390)/15 = 255.
        g.choiceWindows[i] = window;
        // 60 and 330 twips in from the left and top; 120 and 390 twips smaller.
        g.choiceLists[i] =
            QRect(60 / twipsX, 330 / twipsY, (window.width() * twipsX - 120) / twipsX,
                  (window.height() * twipsY - 390) / twipsY);
    }

    g.functionBack = v.functionBack;
    g.buttons[0] = QRect(v.buttonX, v.buttonY, v.buttonW, v.buttonH);
    g.keyLabels[0] = QPoint(v.keyLabelX, v.keyLabelY);
    // Each button steps right by the pitch from the one before, and each key label takes its
    // button's x; in size 0, button 9 sits at 8 + 9*53 = 485.
    for (int i = 1; i < 10; ++i) {
        g.buttons[i] = g.buttons[i - 1].translated(v.buttonPitch, 0);
        g.keyLabels[i] = QPoint(g.buttons[i].x(), v.keyLabelY);
    }

    g.programList = v.programList;
    // An empty rectangle far outside the client area, so whatever is placed there is never seen.
    g.focusHolder = QRect(-500, -500, 0, 0);

    g.lamps[0] = QRect(v.lampX, v.lampY, v.lampSize, v.lampSize);
    g.lampWires[0] = QLine(v.wireStartX, v.wireStartY, v.wireBendX, v.wireBendY);
    g.lampLeads[0] = QLine(v.wireBendX, v.wireBendY, v.wireEndX, v.wireBendY);
    // Lamps step down by lampStep and wire starts by wireStep, but each bend goes 16 lower, the
    // board's pin pitch. The table's bends meet the pins: in size 0, board y 78 plus the first
    // pin's 18 is 96, which is wireBendY.
    for (int i = 1; i < 8; ++i) {
        g.lamps[i] = g.lamps[i - 1].translated(0, v.lampStep);
        const QPoint start(v.wireStartX, g.lampWires[i - 1].p1().y() + v.wireStep);
        const QPoint bend(v.wireBendX, g.lampWires[i - 1].p2().y() + 16);
        g.lampWires[i] = QLine(start, bend);
        g.lampLeads[i] = QLine(bend, QPoint(v.wireEndX, bend.y()));
    }

    // The board picture's own 30 x 153 pixels at the table's place; only a scale changes its size.
    g.boardPicture = QRect(v.boardX, v.boardY, 30, 153);
    // Left under the lamps, clear of the program list, above the function buttons.
    g.boardLabel = QPoint(v.functionBack.x(), g.lamps[7].bottom() + 8);
    g.inputLamp = v.inputLamp;
    g.inputWire = QLine(v.inputWireX1, v.inputWireY, v.inputWireX2, v.inputWireY);

    g.heading = QPoint(v.headingX, v.labelRowY);
    g.lineWord = QPoint(v.lineWordX, v.labelRowY);
    g.fileName = QPoint(v.fileNameX, v.labelRowY);
    g.lineCount = QPoint(v.lineCountX, v.labelRowY);
    // At scale 1 the table's pixels are returned as they are, with no rounding.
    return scale == 1.0 ? g : ScaledGeometry(g, scale);
}
