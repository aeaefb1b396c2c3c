#pragma once
#include <QtGlobal>

// The two port calls of the I/O board. Backends: the simulated board (default), the Linux
// parallel port and a USB board speaking Firmata; BoardSlot holds a real one with the simulated
// board as its stand-in.
class IoBoard {
public:
    virtual ~IoBoard() = default;
    virtual void OutputWord(quint16 port, quint16 value) = 0;
    virtual quint16 InputWord(quint16 port) = 0;
};
