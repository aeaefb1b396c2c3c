#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class Messages;
struct Session;

// Telling PC/AT compatibles (1) from PC-98 machines (2); 0 when neither is recognised.
enum MachineTypeValue { UnknownMachine = 0, PcAtMachine = 1, Pc98Machine = 2 };

// The keyboard table: subtype 0 to 4 is a PC/AT, 0x0D01 and 0x0D04 a PC-98; any other
// subtype is decided by the number of function keys, 12 for a PC/AT, 10 for a PC-98.
int MachineTypeFor(int keyboardSubtype, int functionKeys);

// The same table over a keyboard query (index 1: subtype, index 2: function keys). The
// function keys are asked only when the subtype does not decide, and each test asks afresh.
int DetectMachineType(const std::function<int(int)>& keyboardType);
// For this process: the keyboard query of the platform (see KeyboardTypeFor).
int DetectMachineType();

// What the keyboard query answers on a platform without one. The machine is PC/AT unless the
// command line ("--machine=pc98") or the setting machine/type says otherwise; "pcat" or "at"
// select a PC/AT; any other value is a machine not recognised.
int KeyboardTypeFor(const QString& machine, int index);
// The machine named by the command line, then the settings; empty when neither names one.
QString ConfiguredMachine(const QStringList& arguments);

// The port pair of a machine type: 888/889 for a PC/AT, 64/66 for a PC-98. For 0 it shows
// "機種が判別できないので起動できません。" ("エラー", error icon), leaves the ports alone and
// returns false.
bool SelectPortsForMachine(int machineType, Session& session, Messages& messages);

// Called by the main window's load before anything is written to a port: detects the machine
// and sets OutputPort and InputPort; an unrecognised machine ends the process after the
// message.
void ApplyMachineType(Session& session, Messages& messages);
