#pragma once
#include <QString>
#include <QStringList>

class FileHost;
class Messages;
class PanelModel;
class ProgramStore;

// Hands the program to a sibling tool: a temporary file in AppFolder, the tool started on it,
// the main window disabled and kept behind until the tool ends, the file removed afterwards.
class ToolHandOff {
public:
    ToolHandOff(PanelModel& panel, const ProgramStore& store, Messages& messages, FileHost& host);

    void TransferProgram();
    void RunMachineTool();
    void RunSimulationTool();

    // The executable of the tool that command code hands the program to ("" for no tool).
    static QString ToolExeName(int code);
    // Tells the panel which tools can be found now, in appFolder or on PATH.
    static void CheckTools(PanelModel& panel, const QString& appFolder);
    // What a pupil who starts a missing tool is told: the tool's name on this system is for
    // the teacher.
    static QString MissingToolText(const QString& exeName);

    // The names of the my-command lines, one per line in line order.
    static QStringList MyCommandNames(const ProgramStore& store);
    // Makes sure every my-command file is in DataFolder and calls no my-command itself, so
    // that the transfer tool finds them there; false, with the message shown, when not.
    bool CheckMyCommands(const QStringList& names);

private:
    // Writes the temporary file (already done when written is set), runs the tool, cleans up.
    void runTool(const QString& exeName, const QString& tempPath, bool written);
    void failTransfer(const QString& path, const QString& reason);

    PanelModel& panel_;
    const ProgramStore& store_;
    Messages& messages_;
    FileHost& host_;
};
