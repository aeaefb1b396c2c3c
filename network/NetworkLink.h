#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class frmMain;

// Sending the program to the class and handling what the network client reports.
class NetworkLink : public QObject {
    Q_OBJECT
public:
    explicit NetworkLink(frmMain& main);

    void SendOverNetwork();
    void zekonet_Message(int number, const QString& description);
    void zekonet_DataArrival(const QString& userName, const QString& comment,
                             const QStringList& data);

private:
    frmMain& main_;
};
