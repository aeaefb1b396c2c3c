/*
 * Works out which of the two supported machine types this is and sets the session's port pair to
 * match. DetectMachineType's keyboard table takes its answers either from fixed values
 * (MachineTypeFor) or from the configured machine name, which KeyboardTypeFor turns into the
 * answers a keyboard query would give. The name comes from the command line first and the settings
 * second. ApplyMachineType joins detection and port selection, and ends the process when no type
 * is recognised.
 */
#include "shell/MachineType.h"
#include "interpreter/Session.h"
#include "platform/core/Messages.h"
#include "shell/StartUp.h"
#include <QCoreApplication>
#include <QSettings>
#include <cstdlib>

// The lambda answers index 1 with the subtype and any other index with the key count:
// MachineTypeFor(7, 10) misses both subtype tests and returns Pc98Machine.
int MachineTypeFor(int keyboardSubtype, int functionKeys) {
    return DetectMachineType(
        [&](int index) { return index == 1 ? keyboardSubtype : functionKeys; });
}

int DetectMachineType(const std::function<int(int)>& keyboardType) {
    const int subtype = keyboardType(1);
    if (subtype >= 0 && subtype <= 4)
        return PcAtMachine;
    if (subtype == 0x0D01 || subtype == 0x0D04)
        return Pc98Machine;
    // When the first answer is neither 12 nor 10, the query is asked a second time.
    if (keyboardType(2) == 12)
        return PcAtMachine;
    if (keyboardType(2) == 10)
        return Pc98Machine;
    return UnknownMachine;
}

int KeyboardTypeFor(const QString& machine, int index) {
    const QString m = machine.trimmed().toLower();
    // An empty name counts as a PC/AT, so with no option and no setting the answers are 4 and 12.
    // An unknown name answers -1 and 0, which gives UnknownMachine.
    const bool isAt = m.isEmpty() || m == QLatin1String("pcat") || m == QLatin1String("at") ||
                      m == QLatin1String("pc-at");
    const bool is98 = m == QLatin1String("pc98") || m == QLatin1String("pc-98");
    if (index == 1)
        return isAt ? 4 : is98 ? 0x0D01 : -1;
    if (index == 2)
        return isAt ? 12 : is98 ? 10 : 0;
    return 0;
}

QString ConfiguredMachine(const QStringList& arguments) {
    const QString option = QStringLiteral("--machine=");
    // The first --machine= argument wins. A bare "--machine=" returns empty, which means PC/AT,
    // and the settings are never read.
    for (const QString& a : arguments)
        if (a.startsWith(option))
            return a.mid(option.size());
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
    return settings.value(QStringLiteral("machine/type")).toString();
}

int DetectMachineType() {
    const QString machine = ConfiguredMachine(QCoreApplication::arguments());
    return DetectMachineType([&](int index) { return KeyboardTypeFor(machine, index); });
}

bool SelectPortsForMachine(int machineType, Session& session, Messages& messages) {
    switch (machineType) {
    case PcAtMachine:
        session.OutputPort = 888;
        session.InputPort = 889;
        return true;
    case Pc98Machine:
        session.OutputPort = 64;
        session.InputPort = 66;
        return true;
    default:
        messages.show(Messages::Icon::Error, QStringLiteral("エラー"),
                      QStringLiteral("機種が判別できないので起動できません。"));
        return false;
    }
}

void ApplyMachineType(Session& session, Messages& messages) {
    if (SelectPortsForMachine(DetectMachineType(), session, messages))
        return;
    // Nothing has been written to a port and nothing is saved: end here.
    EndProcess(1);
    // Ensures control never returns to the load with the ports unset.
    std::_Exit(1);
}
