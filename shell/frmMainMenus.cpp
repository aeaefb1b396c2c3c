// The menu bar: every item is a command code of the editor, a run, an option or the help.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "files/ToolHandOff.h"
#include "network/NetworkLink.h"
#include "network/net/NetworkClient.h"
#include "panel/PanelModel.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/OpenBoard.h"
#include "shell/PictureWindows.h"
#include "shell/frmMain.h"
#include "shell/frmNetworkSettings.h"
#include "shell/frmSignIn.h"
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <algorithm>
#include <tuple>

void frmMain::createMenus() {
    // Adds an item that sends command code c to the editor's DoFunction. An empty key leaves the
    // item without a shortcut, which is how items whose keys are handled in the window only name
    // the key in their text. The action is returned so callers can rename or keep it.
    auto code = [this](QMenu* menu, const QString& text, QKeySequence key, int c) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, c] { bench_->editor().DoFunction(c); });
        return a;
    };
    // Shift plus a function key, the second layer of the panel's keys.
    const auto shift = [](Qt::Key k) { return QKeySequence(Qt::SHIFT | k); };

    mnuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    code(mnuFile, QStringLiteral("呼び出し..."), QKeySequence(Qt::Key_F9), 8);
    // F10 and Shift+F10 act on key-up in the window, so their items only show the key's name.
    code(mnuFile, QStringLiteral("保存...\tF10"), {}, 9);
    mnuFile->addSeparator();
    code(mnuFile, QStringLiteral("DEL（ファイルの削除）...\tShift+F10"), {}, 19);
    mnuFile->addSeparator();
    // Quit goes through QWidget::close, so it takes the same closeEvent path, with its save or
    // quit question, as the close box.
    connect(mnuFile->addAction(QStringLiteral("ゼコ君の終了(&X)")), &QAction::triggered, this,
            &QWidget::close);

    mnuEdit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    // Undo and Redo call the editor directly, not through a command code; renderRunMenu disables
    // both while a program runs.
    mnuUndo = mnuEdit->addAction(QStringLiteral("元に戻す"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                                 this, [this] { bench_->editor().Undo(); });
    mnuUndo->setObjectName(QStringLiteral("mnuUndo"));
    mnuRedo = mnuEdit->addAction(QStringLiteral("やり直し"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                                 this, [this] { bench_->editor().Redo(); });
    mnuRedo->setObjectName(QStringLiteral("mnuRedo"));
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("出力"), QKeySequence(Qt::Key_F1), 0);
    code(mnuEdit, QStringLiteral("時間"), QKeySequence(Qt::Key_F2), 1);
    code(mnuEdit, QStringLiteral("カウンタ"), QKeySequence(Qt::Key_F3), 2);
    code(mnuEdit, QStringLiteral("飛べ"), QKeySequence(Qt::Key_F4), 3);
    code(mnuEdit, QStringLiteral("入力"), QKeySequence(Qt::Key_F5), 4);
    code(mnuEdit, QStringLiteral("マイ命令"), shift(Qt::Key_F1), 10);
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("修正"), QKeySequence(Qt::Key_F8), 7);
    code(mnuEdit, QStringLiteral("削除"), shift(Qt::Key_F6), 15);
    code(mnuEdit, QStringLiteral("挿入"), shift(Qt::Key_F7), 16);
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("消去"), QKeySequence(Qt::Key_F6), 5);
    mnuEdit->addSeparator();
    code(mnuEdit, QStringLiteral("クリップボードにコピー"), shift(Qt::Key_F8), 17);

    mnuRun = menuBar()->addMenu(QStringLiteral("実行(&R)"));
    mnuRun->setObjectName(QStringLiteral("mnuRun"));
    // The run menu's own action is kept so renderRunMenu can hide the whole menu and show
    // mnuCancel in its place.
    mnuRunAction = mnuRun->menuAction();
    mnuRunAction->setObjectName(QStringLiteral("mnuRunAction"));
    // F7 starts on key-up in the window, so the item only shows the key's name.
    connect(mnuRun->addAction(QStringLiteral("入・出力ボード\tF7")), &QAction::triggered, this,
            [this] { bench_->startRun(); });
    mnuRun->addSeparator();
    // Listed only as a disabled item; no handler is connected.
    mnuRun->addAction(QStringLiteral("自動ドア"))->setEnabled(false);
    // A missing tool's item is disabled, but its key stays: the pupil is told why nothing starts.
    const auto tool = [&](const QString& text, Qt::Key key, int c) {
        const QKeySequence keys = shift(key);
        QAction* a = code(mnuRun, text + QLatin1Char('\t') + keys.toString(), {}, c);
        a->setObjectName(QStringLiteral("mnuTool%1").arg(c));
        // A disabled QAction's shortcut does not fire, so the key lives on a separate window
        // QShortcut that renderTools never disables.
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [this, c] { bench_->editor().DoFunction(c); });
        const auto& codes = PanelModel::ToolCodes;
        // mnuTools is indexed by the code's place in PanelModel::ToolCodes, not by the order items
        // are added, so renderTools can pair mnuTools[i] with ToolCodes[i]; every c passed to tool
        // must appear in ToolCodes.
        mnuTools[size_t(std::ranges::find(codes, c) - codes.begin())] = a;
    };
    tool(QStringLiteral("交差点信号機"), Qt::Key_F9, 18);
    mnuRun->addSeparator();
    tool(QStringLiteral("転送"), Qt::Key_F2, 11);
    // The network item goes through code(), not tool(): its key is the action's own shortcut and
    // renderTools does not disable it.
    code(mnuRun, QStringLiteral("ネットワーク"), shift(Qt::Key_F3), 12);
    tool(QStringLiteral("ゼコマシーン君"), Qt::Key_F4, 13);
    mnuRun->addSeparator();
    // The pictures open during a run too, when the menu is hidden, and from the pictures'
    // own windows: their keys belong to the whole application (a modal dialog still blocks).
    for (const auto& [text, key, show] :
         {std::tuple{QStringLiteral("フローチャート"), Qt::Key_F11, &PictureWindows::showFlowchart},
          std::tuple{QStringLiteral("タイミングチャート"), Qt::Key_F12,
                     &PictureWindows::showTimingChart}}) {
        // The slot is a PictureWindows member called on pictures_, so pictures_ must already point
        // at the picture windows when createMenus runs.
        QAction* a = mnuRun->addAction(text, QKeySequence(key), pictures_, show);
        a->setShortcutContext(Qt::ApplicationShortcut);
        // Added to the main window too, so the shortcut is registered on a widget that stays, not
        // only on the run menu.
        addAction(a);
    }
    // Each time the run menu is about to open, the tools are looked for again in the application
    // folder, with the panel model given for the result.
    connect(mnuRun, &QMenu::aboutToShow, this,
            [this] { ToolHandOff::CheckTools(bench_->panel(), bench_->session().AppFolder); });

    // Stop is a bare action on the menu bar, so one click stops a run; renderRunMenu shows it only
    // while the run menu is hidden.
    mnuCancel = menuBar()->addAction(QStringLiteral("停止(&C)"));
    mnuCancel->setObjectName(QStringLiteral("mnuCancel"));
    connect(mnuCancel, &QAction::triggered, this, [this] { bench_->stopRun(); });

    mnuOption = menuBar()->addMenu(QStringLiteral("オプション(&O)"));
    mnuOption->setObjectName(QStringLiteral("mnuOption"));
    QMenu* sizes = mnuOption->addMenu(QStringLiteral("画面の大きさ"));
    // Index i of these names is the size index chooseWindowSize and applyLayout take; the last is
    // the screen-fitted size.
    const QString sizeNames[4] = {
        QStringLiteral("ノーマル (640 x 480)"), QStringLiteral("拡張１ (800 x 600)"),
        QStringLiteral("拡張２ (1024 x 768以上)"), QStringLiteral("画面に合わせる")};
    for (int i = 0; i < 4; ++i) {
        mnuWindowSize[i] = sizes->addAction(sizeNames[i]);
        mnuWindowSize[i]->setObjectName(QStringLiteral("mnuWindowSize%1").arg(i));
        mnuWindowSize[i]->setCheckable(true);
        // The pupil's choice is kept for the next start.
        connect(mnuWindowSize[i], &QAction::triggered, this, [this, i] {
            chooseWindowSize(i);
            // restoreWindowSize reads this value at start but only acts on 1 through the fitted
            // index, so a stored 0 leaves the normal size already checked.
            QSettings(QStringLiteral("zeko"), QStringLiteral("zeko")).setValue(WindowSizeKey(), i);
        });
    }
    // The normal size is the starting state; restoreWindowSize moves the check if another size was
    // stored.
    mnuWindowSize[0]->setChecked(true);
    QMenu* time = mnuOption->addMenu(QStringLiteral("時間命令"));
    const QString timeNames[2] = {QStringLiteral("通常"), QStringLiteral("自由時間")};
    for (int i = 0; i < 2; ++i) {
        mnuTimeOperation[i] = time->addAction(timeNames[i]);
        mnuTimeOperation[i]->setObjectName(QStringLiteral("mnuTimeOperation%1").arg(i));
        mnuTimeOperation[i]->setCheckable(true);
        // Index 1, 自由時間, turns free time lines on, index 0 turns them off; renderOptions sets both
        // check marks from the model.
        connect(mnuTimeOperation[i], &QAction::triggered, this,
                [this, i] { bench_->panel().setFreeTimeLines(i == 1); });
    }
    mnuOption->addSeparator();
    QAction* network = mnuOption->addAction(QStringLiteral("ネットワークの設定..."));
    network->setObjectName(QStringLiteral("mnuNetworkSettings"));
    connect(network, &QAction::triggered, this, [this] {
        frmNetworkSettings dialog(this);
        // A cancelled dialog changes nothing and reconnects nothing.
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The client takes the new server at once.
        if (NetworkClient* client = bench_->networkClient())
            client->Connect();
        bench_->network().updateNetworkState();
    });
    // A shared computer: the next pupil signs in under its own 出席番号 and password.
    QAction* signIn = mnuOption->addAction(QStringLiteral("ほかの人に代わる..."));
    signIn->setObjectName(QStringLiteral("mnuSignIn"));
    connect(signIn, &QAction::triggered, this, [this] {
        NetworkClient* client = bench_->networkClient();
        // With no network client there is nobody to sign in, so the item does nothing.
        if (!client)
            return;
        frmSignIn dialog(client->classNumber(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The new pupil takes effect by connecting again; the network state shown is refreshed
        // after.
        client->Connect();
        bench_->network().updateNetworkState();
    });
    QAction* reconnect = mnuOption->addAction(QStringLiteral("ボードを接続し直す"));
    reconnect->setObjectName(QStringLiteral("mnuReconnectBoard"));
    connect(reconnect, &QAction::triggered, this, [this] {
        // Not during a run: the run holds on to the board it started with.
        if (bench_->session().RunActive) {
            bench_->messages().beep();
            return;
        }
        // After reconnecting, the board label is rewritten from the board now found.
        ReconnectBoard(bench_->board());
        renderBoard();
    });

    mnuHelp = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // Help and about are only emitted as signals; what they open depends on what is connected to
    // them.
    connect(mnuHelp->addAction(QStringLiteral("ヘルプを読む")), &QAction::triggered, this,
            &frmMain::helpRequested);
    mnuHelp->addSeparator();
    connect(mnuHelp->addAction(QStringLiteral("ゼコ君について...")), &QAction::triggered, this,
            &frmMain::aboutRequested);
}
