/*
 * Shows a fixed-size tool dialog listing the classes and, once one is confirmed, hands its data
 * folder and index to the host. The constructor lays out the widgets, fills the list and
 * preselects the stored class. OK resolves the folder, shows the main window, stores the choice
 * and may start the network. Until OK has set confirmed_, closeEvent and the empty reject keep the
 * dialog open.
 */
#include "shell/frmMenu.h"
#include "model/ClassNames.h"
#include "shell/ClassFolders.h"
#include "shell/Twips.h"
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {
const QString LastClassKey = QStringLiteral("class/last");
} // namespace

frmMenu::frmMenu(const QString& appFolder, ClassChoiceHost& host, QSettings* settings,
                 int twipsPerPixel, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint), appFolder_(appFolder), host_(host),
      settings_(settings) {
    // The object is kept alive after closing, so dataFolder() can still be read once the dialog
    // has ended.
    setAttribute(Qt::WA_DeleteOnClose, false);
    lblMsg = new QLabel(QStringLiteral("クラスを選択してください"), this);
    lstClass = new QListWidget(this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    tx_ = twipsPerPixel > 0 ? twipsPerPixel : WidgetTwipsPerPixel(this);

    // Load: layout, the sixteen classes, the class chosen last time selected (the first one
    // the first time).
    SetMenuFormControls();
    lstClass->addItems(ClassNames());
    QSettings own(QStringLiteral("zeko"), QStringLiteral("zeko"));
    bool ok = false;
    const int last = (settings_ ? *settings_ : own).value(LastClassKey).toInt(&ok);
    // A stored row outside the list, or a value that is not a number, selects row 0; for example,
    // a stored 20 with 16 rows gives row 0.
    lstClass->setCurrentRow(ok && last >= 0 && last < lstClass->count() ? last : 0);

    connect(cmdOK, &QPushButton::clicked, this, &frmMenu::OK);
    connect(lstClass, &QListWidget::itemDoubleClicked, this, &frmMenu::OK);
    CentreOnScreen(this);
}

frmMenu::~frmMenu() = default;

void frmMenu::SetMenuFormControls() {
    // The window has no title bar, so its client area is the whole widget.
    setFixedSize(260, 300);
    const int points = LayoutFontPoints(tx_, 9);
    for (QWidget* w : {static_cast<QWidget*>(lblMsg), static_cast<QWidget*>(lstClass),
                       static_cast<QWidget*>(cmdOK)})
        SetFontPoints(w, points);
    lblMsg->move(20, 10);
    lblMsg->adjustSize();
    lstClass->setGeometry(20, 30, 220, 220);
    cmdOK->setGeometry(90, 265, 80, 25);
}

void frmMenu::OK() {
    // Enter on the list and the default button may both arrive; the step runs once.
    if (confirmed_)
        return;
    confirmed_ = true;

    const QListWidgetItem* item = lstClass->currentItem();
    // This is -1 when nothing is selected; the host then gets class 0 and no last class is saved.
    const int index = item && item->isSelected() ? lstClass->row(item) : -1;
    const ClassFolderResult folders = ChooseClassFolder(appFolder_, index);
    dataFolder_ = folders.dataFolder;
    if (!folders.ok)
        QMessageBox::warning(this, QStringLiteral("エラー"),
                             QStringLiteral("フォルダ %1 を作れませんでした。\n"
                                            "プログラムの保存や呼出はできません。")
                                 .arg(dataFolder_));

    hide();
    host_.showMainWindow(dataFolder_, index < 0 ? 0 : index);

    QSettings own(QStringLiteral("zeko"), QStringLiteral("zeko"));
    QSettings& settings = settings_ ? *settings_ : own;
    MoveNetworkSettings(settings);
    if (index >= 0)
        settings.setValue(LastClassKey, index);
    settings.sync();
    // The network is asked to connect only after the settings are written and synced.
    if (NetworkSettingsComplete(settings))
        host_.connectNetwork();

    accept();
}

void frmMenu::closeEvent(QCloseEvent* event) {
    // The close is ignored until OK has run, so only a class choice closes the window.
    if (!confirmed_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
