#pragma once
#include "platform/core/IoBoard.h"
#include <functional>

// The board on the screen, used when no hardware is there (the default). It keeps the output
// word; the pupil switches the input with the mouse (setInput), so input programs can be tried
// without any hardware.
class SimulatedBoard : public IoBoard {
public:
    void OutputWord(quint16 port, quint16 value) override;
    // The status value: with the input on, both input bits are set (bit 7 looked at on port
    // 889, bit 2 on the other input port), so the input reads the same for either port pair.
    quint16 InputWord(quint16 port) override;

    void setInput(bool on);
    bool input() const { return status_ != 0; }
    // A raw status value, as a real port could give it.
    void setStatusWord(quint16 value);
    quint16 statusWord() const { return status_; }
    quint16 outputWord() const { return output_; }

    // Called after every output write and every change of the input; may be empty.
    std::function<void(quint16 port, quint16 value)> onOutput;
    std::function<void(bool on)> onInputChanged;

private:
    quint16 output_ = 0;
    quint16 status_ = 0;
};
