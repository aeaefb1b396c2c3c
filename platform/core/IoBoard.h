#pragma once
#include <QtGlobal>

// The two port calls of the I/O board. Backends: the simulated board (default) and the
// Linux parallel port.
class IoBoard {
public:
    virtual ~IoBoard() = default;
    virtual void OutputWord(quint16 port, quint16 value) = 0;
    virtual quint16 InputWord(quint16 port) = 0;
};
