#include "files/FileOperations.h"
#include "shell/frmMain.h"

// Placeholder until the file operations land.
FileOperations::FileOperations(frmMain& main) : main_(main) {}
void FileOperations::LoadFromFile() {}
void FileOperations::SaveToFile() {}
void FileOperations::DeleteProgramFile() {}
QString FileOperations::PickMyCommandFile() { return {}; }
void FileOperations::TransferProgram() {}
void FileOperations::RunMachineTool() {}
void FileOperations::RunSimulationTool() {}
