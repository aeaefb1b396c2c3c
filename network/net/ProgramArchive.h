#pragma once
#include "network/net/ClassProtocol.h"
#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

// The console's record of every program it receives: one program file per program, code
// page 932 with CR LF, under a new name each time, so that nothing is ever overwritten. The
// folder and its files are the teacher's alone (0700, 0600): they hold the pupils' names.
class ProgramArchive {
public:
    explicit ProgramArchive(const QString& folder) : folder_(folder) {}
    ~ProgramArchive();
    ProgramArchive(const ProgramArchive&) = delete;
    ProgramArchive& operator=(const ProgramArchive&) = delete;

    // The path of the new file, or "" with *error set when it could not be written. key is
    // the pupil's row key (PupilKey), which the file's name carries.
    QString save(const ClassProtocol::Program& program, const QDateTime& when, const QString& key,
                 QString* error);
    QString folder() const { return folder_; }

    // The hand-ins kept so far, by their ids, in the folder's ledger ".handins", one id a
    // line: a hand-in sent again after a lost receipt is answered, not kept twice, also across
    // a restart. A line without its end (a cut write, junk) counts for nothing: the next
    // note cuts it off and starts a line of its own. Only the newest LedgerIds ids are looked up,
    // read from the ledger's end, so that a ledger of years costs no more than one of a term.
    bool hasHandIn(const QString& handIn);
    // Notes a kept hand-in; false when the ledger could not be written.
    bool noteHandIn(const QString& handIn);
    static constexpr int LedgerIds = 100000;

    // The sender's name made safe for a file name: letters, digits, '-' and '_' only.
    static QString SafeName(const QString& name);
    // Makes the folder (and what leads to it) unless it is there and makes it the user's
    // alone (0700); false when it cannot be made.
    static bool MakePrivateFolder(const QString& folder);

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
    QSet<QByteArray> handIns_;
    bool ledgerLoaded_ = false;
    // The ledger, open for appending from the first note on.
    int ledger_ = -1;
};

// A program file read as lines: code page 932, CR LF or LF; "" and false when unreadable.
bool ReadProgramLines(const QString& path, QStringList* lines, QString* error);
