#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QSettings;

// Where the class choice goes: the main window (loaded on demand in the short start-up) and
// its network client.
class ClassChoiceHost {
public:
    virtual ~ClassChoiceHost() = default;
    // Loads the main window if needed, gives it DataFolder and the class, and shows it.
    virtual void showMainWindow(const QString& dataFolder, int classIndex) = 0;
    // Asks the main window's network client to connect (the settings are complete).
    virtual void connectNetwork() = 0;
};

// The class-selection dialog: the pupil's class fixes the data folder for the whole session.
class frmMenu : public QDialog {
    Q_OBJECT
public:
    // settings: the per-user store ("zeko"/"zeko" when null). twipsPerPixel: 0 takes the
    // screen's value; a test gives 12 or 15.
    frmMenu(const QString& appFolder, ClassChoiceHost& host, QSettings* settings = nullptr,
            int twipsPerPixel = 0, QWidget* parent = nullptr);
    ~frmMenu() override;

    QLabel* lblMsg = nullptr;
    QListWidget* lstClass = nullptr;
    QPushButton* cmdOK = nullptr;

    void SetMenuFormControls();
    // The OK step: folders, main window, settings, connect, unload.
    void OK();

    int twipsPerPixel() const { return tx_; }
    // DataFolder as the OK step set it; empty before.
    QString dataFolder() const { return dataFolder_; }

public slots:
    // Escape and the window manager's close do nothing: only a class choice ends the dialog.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString appFolder_;
    ClassChoiceHost& host_;
    QSettings* settings_;
    int tx_;
    bool confirmed_ = false;
    QString dataFolder_;
};
