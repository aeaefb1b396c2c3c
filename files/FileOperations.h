#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class FileHost;
class FileWindow;
class ToolHandOff;

// Loading, saving and deleting program files, my-command picks and the hand-off to the
// sibling tools; each runs inside the dispatcher's frame.
class FileOperations : public QObject {
    Q_OBJECT
public:
    explicit FileOperations(FileHost& host);
    ~FileOperations() override;

    void LoadFromFile();
    // What the strip says after a load about lines that are no command (they still load):
    // how many, and the first by its number and text; "" when there are none.
    static QString UnreadableLinesNote(const QStringList& entries);
    void SaveToFile();
    void DeleteProgramFile();
    // The chosen file name, "" when nothing was chosen or a file window is already open.
    QString PickMyCommandFile();
    void TransferProgram();
    void RunMachineTool();
    void RunSimulationTool();

    // A fresh file window on DataFolder, registered with the main window (FileWindowOpen).
    // Also used by the save of a received program.
    std::unique_ptr<FileWindow> OpenFileWindow();
    // Drops the main window's reference, unless another window has taken its place meanwhile.
    void ReleaseFileWindow(std::unique_ptr<FileWindow> window);
    // A file window that another operation has open gives way (a received program is being
    // saved); that operation then finds its window closed without a choice.
    void CloseOpenFileWindow();

private:
    bool refusedWhileOpen();

    FileHost& host_;
    std::unique_ptr<ToolHandOff> tools_;
};
