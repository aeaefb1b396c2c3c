#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class FileOperations;
class NetworkClient;
class NetworkHost;
class PanelModel;
class ProgramStore;

// Sending the program to the class and handling what the network client reports.
class NetworkLink : public QObject {
    Q_OBJECT
public:
    NetworkLink(PanelModel& panel, ProgramStore& store, FileOperations& files, NetworkHost& host);

    // Code 12: sends the program unless it is empty, the network is closed or it calls a
    // my-command; button 2 is idle again afterwards.
    void SendOverNetwork();
    void zekonet_Message(int number, const QString& description);
    void zekonet_DataArrival(const QString& userName, const QString& comment,
                             const QStringList& data);

    // Routes the client's two events to the handlers above.
    void connectClient(NetworkClient& client);

    // The caption of the main window without a server text.
    static QString BaseCaption();

private:
    void showReceived(const QStringList& data);
    void saveReceived(const QStringList& data);

    PanelModel& panel_;
    ProgramStore& store_;
    FileOperations& files_;
    NetworkHost& host_;
};
