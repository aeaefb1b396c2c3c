#pragma once
#include <QString>

// What the pupil does with a program that came over the network.
enum class ReceivedAnswer { Show, Save };

// What the network link asks of the window: the received-program question, the caption and
// the news that asks nothing.
class NetworkHost {
public:
    virtual ~NetworkHost() = default;
    // Asks what to do with a received program (a CR LF breaks the prompt's line).
    virtual ReceivedAnswer askReceivedProgram(const QString& prompt) = 0;
    // Which of the programs that wait to be sent the pupil wants to see: an index into items,
    // or -1 when none was chosen.
    virtual int askWaitingProgram(const QStringList& items) = 0;
    virtual void setCaption(const QString& text) = 0;
    // News from the network that asks nothing of the pupil: in the message strip during a
    // run, else in the window's one notice box, never a box per event.
    virtual void notice(const QString& text) = 0;
};
