#pragma once
#include <QObject>
#include <QString>

class frmMain;

// Loading, saving and deleting program files, my-command picks and the hand-off to the
// sibling tools; each runs inside the dispatcher's frame.
class FileOperations : public QObject {
    Q_OBJECT
public:
    explicit FileOperations(frmMain& main);

    void LoadFromFile();
    void SaveToFile();
    void DeleteProgramFile();
    QString PickMyCommandFile();
    void TransferProgram();
    void RunMachineTool();
    void RunSimulationTool();

private:
    frmMain& main_;
};
