#pragma once
#include <QString>

class Interpreter;
class Messages;
class NetworkClient;
class QWidget;

// What the network link needs of the window beyond the panel model: the message boxes, the
// interpreter (a received program may replace a caller set aside), the client, the window that
// owns the received-program dialog, and the caption.
class NetworkHost {
public:
    virtual ~NetworkHost() = default;
    virtual Messages& messages() = 0;
    virtual Interpreter& interpreter() = 0;
    // The class network's client; none before the window has one.
    virtual NetworkClient* client() = 0;
    virtual QWidget* window() = 0;
    virtual void setCaption(const QString& text) = 0;
    // News from the network that asks nothing of the pupil: in the message strip during a
    // run, else in the window's one notice box, never a box per event.
    virtual void notice(const QString& text) = 0;
};
