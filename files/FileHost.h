#pragma once
#include <QString>
#include <QStringList>

// What the pupil is asked for in the file window.
enum class FileQuestion { Open, Save, Delete, MyCommand };

// The file window's answer: the folder it showed, ending with a separator, and the chosen
// name, "" when the pupil cancelled or the window was closed from outside.
struct FileChoice {
    QString folder;
    QString name;
    QString path() const { return folder + name; }
};

// The questions of the file operations and the tool hand-off that only a window asks.
class FileHost {
public:
    virtual ~FileHost() = default;
    // Shows the file window on folder, with proposed as the name offered, until the pupil
    // chooses or cancels; window and network events run meanwhile.
    virtual FileChoice askFileName(FileQuestion question, const QString& folder,
                                   const QString& proposed) = 0;
    // Ends the file window that is open as if cancelled (a received program is being saved).
    virtual void closeFileQuestion() = 0;
    // Starts program and returns once it has ended, the window kept behind it and taking no
    // input meanwhile; environment holds "NAME=value" entries added to this system's. false
    // when the program could not be started.
    virtual bool runToolAndWait(const QString& program, const QStringList& arguments,
                                const QStringList& environment) = 0;
};
