// A third anchor of the start-up benchmark: the bare window with one short Latin label, the
// least text a window can show. Its cost over the bare window is what any text costs: the
// font configuration, the font files and the text engine.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("label"));
    window.resize(320, 240);
    auto* label = new QLabel(QStringLiteral("OK"), &window);
    label->move(20, 20);
    window.show();
    return app.exec();
}
