#include "shell/Main.h"
#include "editor/Workbench.h"
#include "network/net/NetworkClient.h"
#include "platform/InstanceGuard.h"
#include "platform/core/JapaneseQt.h"
#include "shell/AppIcon.h"
#include "shell/HelpViewer.h"
#include "shell/StartUp.h"
#include "shell/frmMain.h"
#include "shell/frmMenu.h"
#include "shell/frmSignIn.h"
#include "shell/frmSplash.h"
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
const QString PreviousInstanceTitle = QStringLiteral("ゼコ君 for Windows 95/98");

// The class dialog's way to the main window: loaded here at once in the normal start-up, on
// the dialog's OK in the short one.
class MainWindowHost : public ClassChoiceHost {
public:
    MainWindowHost(const QString& appFolder, bool shortStartUp)
        : appFolder_(appFolder), shortStartUp_(shortStartUp) {}

    frmMain* load() {
        if (main_)
            return main_;
        main_ = new frmMain();
        main_->workbench().session().AppFolder = appFolder_;
        main_->shortStartUp = shortStartUp_;
        main_->restoreWindowSize();
        main_->onQuit = [] { EndProcess(0); };
        QObject::connect(main_, &frmMain::helpRequested, main_, [this] {
            ShowHelp(main_->workbench().session().AppFolder + QStringLiteral("zeko.hlp"), main_);
        });
        QObject::connect(main_, &frmMain::aboutRequested, main_, [this] { ShowAboutBox(main_); });
        return main_;
    }
    frmMain* main() const { return main_; }

    void showMainWindow(const QString& dataFolder, int classIndex) override {
        frmMain* m = load();
        m->workbench().session().DataFolder = dataFolder;
        m->showClass(classIndex);
        if (NetworkClient* client = m->workbench().networkClient())
            client->setClassNumber(classIndex);
        m->show();
    }
    void connectNetwork() override {
        NetworkClient* client = main_ ? main_->workbench().networkClient() : nullptr;
        if (!client)
            return;
        // A class with a roster: the pupil signs in once, and the account keeps it.
        if (client->wantsSignIn()) {
            frmSignIn signIn(client->classNumber(), main_);
            signIn.exec();
        }
        client->Connect();
    }

private:
    QString appFolder_;
    bool shortStartUp_;
    frmMain* main_ = nullptr;
};

// ZEKO_CONFIRM_CLASS=1 confirms the class dialog as soon as it runs, for timing the way to
// the main window.
void watchClassDialog(frmMenu* menu) {
    if (qEnvironmentVariable("ZEKO_CONFIRM_CLASS") == QLatin1String("1"))
        QTimer::singleShot(0, menu, [menu] { menu->OK(); });
}
} // namespace

int Main(int argc, char** argv) {
    // On the terminal and before any window system: the help needs no display.
    if (AsksForHelp(argc, argv)) {
        std::fputs(CommandLineHelp().toUtf8().constData(), stdout);
        return 0;
    }
    PrepareWindowSystem();
    QApplication app(argc, argv);
    LoadJapaneseQtTranslation(app);
    QCoreApplication::setOrganizationName(QStringLiteral("zeko"));
    QCoreApplication::setApplicationName(QStringLiteral("zeko"));
    // The icon is drawn and handed to the window system once the first window is up: it is
    // not needed to show that window, and its sizes are many pixels to send.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(AppIcon()); });
    // Only the main window's unload ends the program.
    app.setQuitOnLastWindowClosed(false);

    // Lives until the process ends; EndProcess releases it.
    auto* guard = new InstanceGuard();
    if (!guard->tryAcquire()) {
        // A second copy: the first comes forward if its title says so, and says why; this one
        // says so on the terminal and ends.
        guard->askFirstCopyToActivate(PreviousInstanceTitle);
        std::fputs((AlreadyRunningText() + QLatin1Char('\n')).toUtf8().constData(), stderr);
        delete guard;
        return 0;
    }
    SetEndProcessHandler([guard](int code) {
        guard->release();
        std::fflush(nullptr);
        // At once: other windows are discarded without their own unload steps.
        std::_Exit(code);
    });

    const QString appFolder = FindAppFolder();
    QDir::setCurrent(appFolder);
    const bool shortStartUp = RunsUnderProjectName();
    MainWindowHost host(appFolder, shortStartUp);
    guard->onActivationRequest = [&host](const QString& text) {
        QWidget* raised = ActivatePreviousInstance(text);
        if (frmMain* m = host.main(); m && raised == m)
            m->showNotice(Messages::Icon::Information, AlreadyRunningText(), false);
    };

    if (shortStartUp) {
        frmMenu menu(appFolder, host);
        watchClassDialog(&menu);
        menu.exec();
        // Whatever class was chosen, this start-up works in the shared folder.
        if (frmMain* m = host.main()) {
            m->workbench().session().DataFolder = appFolder + QStringLiteral("data");
            m->show();
        }
        return app.exec();
    }

    auto* splash = new frmSplash();
    splash->cmdOK->hide();
    splash->show();
    QCoreApplication::processEvents();
    host.load();
    auto* menu = new frmMenu(appFolder, host);
    QObject::connect(menu, &QDialog::finished, menu, &QObject::deleteLater);
    // The splash stays two seconds, the window answering meanwhile; then the class dialog.
    QTimer::singleShot(2000, menu, [splash, menu] {
        delete splash;
        watchClassDialog(menu);
        menu->show();
    });
    return app.exec();
}
