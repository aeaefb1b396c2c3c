#include "network/NetworkLink.h"
#include "shell/frmMain.h"

// Placeholder until the network link lands.
NetworkLink::NetworkLink(frmMain& main) : main_(main) {}
void NetworkLink::SendOverNetwork() {}
void NetworkLink::zekonet_Message(int, const QString&) {}
void NetworkLink::zekonet_DataArrival(const QString&, const QString&, const QStringList&) {}
