#pragma once
#include "core/RunFlags.h"
#include <QtGlobal>

// The two port calls of the I/O board (the run's, core/RunFlags.h). Backends: the simulated
// board (default), the Linux parallel port and a USB board speaking Firmata; BoardSlot holds a
// real one with the simulated board as its stand-in.
class IoBoard : public core::RunBoard {
public:
    void OutputWord(quint16 port, quint16 value) override = 0;
    quint16 InputWord(quint16 port) override = 0;
};
