#pragma once
#include "network/net/ClassProtocol.h"
#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

// The console's record of every program it receives: one program file per program, code
// page 932 with CR LF, under a new name each time, so that nothing is ever overwritten.
class ProgramArchive {
public:
    explicit ProgramArchive(const QString& folder) : folder_(folder) {}

    // The path of the new file, or "" with *error set when it could not be written. key is
    // the pupil's row key (PupilKey), which the file's name carries.
    QString save(const ClassProtocol::Program& program, const QDateTime& when, const QString& key,
                 QString* error);
    QString folder() const { return folder_; }

    // The hand-ins kept so far, by their ids, in the folder's ledger ".handins": a hand-in
    // sent again after a lost receipt is answered, not kept twice, also across a restart.
    bool hasHandIn(const QString& handIn);
    // Notes a kept hand-in; false when the ledger could not be written.
    bool noteHandIn(const QString& handIn);

    // The sender's name made safe for a file name: letters, digits, '-' and '_' only.
    static QString SafeName(const QString& name);

    // The one key of a pupil's row, live and after a reload: the pupil's login where the
    // server vouches for one (a roster), else the name as a file name holds it.
    static QString PupilKey(const QString& login, const QString& name);
    // A kept hand-in's file name, "yyyyMMdd-HHmmss_KEY.zkw" ("-2" and on before ".zkw" when
    // the name is taken), read back; nothing for any other file.
    struct Kept {
        QDateTime when;
        QString key;
    };
    static std::optional<Kept> ParseFileName(const QString& fileName);

private:
    void loadLedger();

    QString folder_;
    QSet<QString> handIns_;
    bool ledgerLoaded_ = false;
};

// A program file read as lines: code page 932, CR LF or LF; "" and false when unreadable.
bool ReadProgramLines(const QString& path, QStringList* lines, QString* error);
