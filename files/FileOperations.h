#pragma once
#include "files/FileHost.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class Messages;
class PanelModel;
class Program;
class ToolHandOff;

// Loading, saving and deleting program files, my-command picks and the hand-off to the
// sibling tools; each runs inside the dispatcher's frame.
class FileOperations : public QObject {
    Q_OBJECT
public:
    FileOperations(PanelModel& panel, Program& program, Messages& messages, FileHost& host);
    ~FileOperations() override;

    void LoadFromFile();
    // What the strip says after a load about lines that are no command (they still load):
    // how many, and the first by its number and text; "" when there are none.
    static QString UnreadableLinesNote(const QStringList& entries);
    // "21 行目から先は使えません" and what became of those lines.
    static QString BeyondLastLineNote(int lines);
    void SaveToFile();
    void DeleteProgramFile();
    // The chosen file name, "" when nothing was chosen or a file window is already open.
    QString PickMyCommandFile();
    void TransferProgram();
    void RunMachineTool();
    void RunSimulationTool();

    // Asks for a file name in DataFolder, FileWindowOpen set while the window is open; also
    // the save of a received program.
    FileChoice AskFileName(FileQuestion question, const QString& proposed);
    // A file window that another operation has open gives way (a received program is being
    // saved); that operation then finds its window closed without a choice.
    void CloseOpenFileWindow();

private:
    bool refusedWhileOpen();

    PanelModel& panel_;
    Program& program_;
    Messages& messages_;
    FileHost& host_;
    std::unique_ptr<ToolHandOff> tools_;
    // Counts the file windows opened; the newest one clears FileWindowOpen when it closes.
    int questions_ = 0;
};
