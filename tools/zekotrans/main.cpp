// zekotrans: puts the pupil's program onto the USB board, which then runs it by itself.
//   zekotrans FILE [--port=PORT]   transfer the program file (code page 932)
//   zekotrans --flash [PORT]       write the board's firmware with avrdude
#include "tools/zekotrans/TransferWindow.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    TransferWindow window;
    if (args.value(0) == QStringLiteral("--flash")) {
        window.flash(args.value(1));
    } else {
        QString file;
        QString port;
        for (const QString& a : args) {
            if (a.startsWith(QStringLiteral("--port=")))
                port = a.mid(7);
            else
                file = a;
        }
        window.transfer(file, port);
    }
    window.show();
    app.exec();
    return window.succeeded() ? 0 : 1;
}
