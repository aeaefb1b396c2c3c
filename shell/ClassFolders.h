#pragma once
#include <QString>
#include <QStringList>

class QSettings;

// Copies every file of the pattern's folder matching its name pattern ("REI*.zkw", case
// ignored as the classroom machines do) into destination. Returns the number copied.
int CopyFiles(const QString& sourcePattern, const QString& destination);

struct ClassFolderResult {
    QString dataFolder; // AppFolder & "data" & suffix, no separator at the end
    bool ok = true;     // false when a folder could not be created
    int copied = 0;     // samples put into a new class folder
};
// The folder steps of the class choice: DataFolder, the shared folder created when missing,
// a new class folder created and stocked with the shared folder's REI*.zkw. An existing class
// folder is never stocked again, even when it is empty.
ClassFolderResult ChooseClassFolder(const QString& appFolder, int index);

// Moves the network settings from the misspelt section "netwoek" to "network": a value there
// never overwrites one in "network"; the old section goes once it held a port.
void MoveNetworkSettings(QSettings& settings);
// True when "network" holds both an address and a port, so the client may connect.
bool NetworkSettingsComplete(QSettings& settings);
