// zekotrans: puts the pupil's program onto the USB board, which then runs it by itself.
//   zekotrans FILE [--port=PORT]   transfer the program file (code page 932)
//   zekotrans --flash [PORT]       write the board's firmware: onto a micro:bit's drive, or
//                                  with avrdude
//   zekotrans --simulate [FILE]    the firmware on a board simulated on the screen
//   zekotrans --help               the option list, on the terminal
#include "platform/core/InstalledFiles.h"
#include "tools/zekotrans/CommandLine.h"
#include "tools/zekotrans/Flash.h"
#include "tools/zekotrans/SimulatedArduino.h"
#include "tools/zekotrans/SimulatedBoardWindow.h"
#include "tools/zekotrans/TransferWindow.h"
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    // The help needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(TransHelpText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform and the like) out by now.
    const TransCommand command = ParseTransCommand(app.arguments().mid(1));
    if (command.mode == TransCommand::Mode::Wrong) {
        std::fputs((command.error + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return 2;
    }
    TransferWindow window;
    if (command.mode == TransCommand::Mode::Simulate) {
        SimulatedArduino board;
        const QString hex = FirmwareHex(QCoreApplication::applicationDirPath());
        if (hex.isEmpty() || !board.start(hex)) {
            std::fputs((hex.isEmpty()
                            ? QStringLiteral("ファームウェア zekoboard.hex が見つかりません。")
                            : board.error())
                           .append(QLatin1Char('\n'))
                           .toLocal8Bit()
                           .constData(),
                       stderr);
            return 1;
        }
        SimulatedBoardWindow boardWindow(board);
        boardWindow.show();
        if (!command.file.isEmpty()) {
            window.transfer(command.file, board.portName());
            window.show();
        }
        return app.exec();
    }
    // No board answered: the pupil may take the board on the screen instead.
    std::unique_ptr<SimulatedArduino> board;
    std::unique_ptr<SimulatedBoardWindow> boardWindow;
    QObject::connect(
        &window, &TransferWindow::simulateRequested, &window, [&](const QString& path) {
            board = std::make_unique<SimulatedArduino>();
            const QString hex = FirmwareHex(QCoreApplication::applicationDirPath());
            if (hex.isEmpty() || !board->start(hex)) {
                QMessageBox::warning(
                    &window, QStringLiteral("転送"),
                    hex.isEmpty()
                        ? QStringLiteral("ファームウェア zekoboard.hex が見つかりません。")
                        : board->error());
                return;
            }
            boardWindow = std::make_unique<SimulatedBoardWindow>(*board);
            boardWindow->show();
            window.transfer(path, board->portName());
        });
    if (command.mode == TransCommand::Mode::Flash)
        window.flash(command.port);
    else
        window.transfer(command.file, command.port);
    window.show();
    app.exec();
    return window.succeeded() ? 0 : 1;
}
