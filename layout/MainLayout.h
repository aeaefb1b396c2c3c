#pragma once
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

// One size of the main window as the table lists it, in pixels of the client area.
struct MainLayoutValues {
    int clientW, clientH, fontNumber;
    int windowTop, windowW, windowH, windowLeft0, windowLeft1;
    QRect functionBack;
    int buttonX, buttonY, buttonW, buttonH, buttonPitch, keyLabelX, keyLabelY;
    QRect programList;
    int lampX, lampY, lampSize, lampStep;
    int wireStartX, wireStartY, wireBendX, wireBendY, wireStep, wireEndX;
    int boardX, boardY;
    QRect inputLamp;
    int inputWireX1, inputWireX2, inputWireY;
    int labelRowY, headingX, lineWordX, fileNameX, lineCountX;
};

// Index 0: "ノーマル (640 x 480)", 1: "拡張１ (800 x 600)", 2: "拡張２ (1024 x 768以上)".
const MainLayoutValues& MainLayout(int index);

// Where every control of the main window goes in one size; the window applies it. Labels are
// placed by their top-left corner and take the size of their text.
struct MainGeometry {
    QSize client;
    int fontPoints = 0;
    std::array<QRect, 2> choiceWindows{};
    std::array<QRect, 2> choiceLists{}; // inside their windows
    QRect functionBack;
    std::array<QRect, 10> buttons{};    // inside functionBack
    std::array<QPoint, 10> keyLabels{}; // "F1" to "F10", inside functionBack
    QRect programList;
    QRect focusHolder;
    std::array<QRect, 8> lamps{};
    std::array<QLine, 8> lampWires{}; // from the board to the bend
    std::array<QLine, 8> lampLeads{}; // from the bend to the lamp
    QRect boardPicture;
    QPoint boardLabel; // which board is in use, under the lamps
    QRect inputLamp;
    QLine inputWire;
    QPoint heading, lineWord, fileName, lineCount;
};

// Every step takes its values from the table or from places computed earlier in the same
// pass, so applying a size again gives the same result and repeated changes never drift.
// scale enlarges (or shrinks) the whole size, fonts included, keeping its proportions.
MainGeometry MainWindowGeometry(int index, int twipsX, int twipsY, double scale = 1.0);

// The size "画面に合わせる": the largest size scaled so that the window, with extra pixels of
// frame and menu bar around the client area, takes about 90 % of the screen's free area.
constexpr int FitScreenIndex = 3;
double FitScreenScale(QSize available, QSize extra);
