/*
 * Keeps the last output word and a status word in memory, calling the optional callbacks after
 * each output write and each change of the input's on or off state.
 */
#include "platform/core/SimulatedBoard.h"

void SimulatedBoard::OutputWord(quint16 port, quint16 value) {
    output_ = value;
    if (onOutput)
        onOutput(port, value);
}

quint16 SimulatedBoard::InputWord(quint16) {
    return status_;
}

void SimulatedBoard::setInput(bool on) {
    // 128 | 4 is 132: bits 7 and 2 are set.
    setStatusWord(on ? quint16(128 | 4) : quint16(0));
}

void SimulatedBoard::setStatusWord(quint16 value) {
    const bool was = input();
    status_ = value;
    // Only a flip of input() calls back: going from 4 to 132 changes the word but not the state.
    if (onInputChanged && was != input())
        onInputChanged(input());
}
