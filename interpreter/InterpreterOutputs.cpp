// The output word: output lines, switching everything off, and the lamps that mirror it.
#include "interpreter/Interpreter.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/TimingRecord.h"
#include "model/LineGrammar.h"
#include "platform/core/IoBoard.h"
#include <optional>

void Interpreter::SetOutputBit(bool on, const QString& line) {
    // Only outputs 1 to 8 exist. A hand-written line naming another output does nothing at
    // all, so no bit beyond the eight outputs ever reaches the port.
    const std::optional<int> output = OutputNumber(line);
    if (!output)
        return;
    const int b = *output - 1;
    if (on)
        session_.OutputBits |= 1 << b;
    else
        session_.OutputBits &= ~(1 << b);
    panel_.paintOutputLamp(b, on);
    board().OutputWord(session_.OutputPort, quint16(session_.OutputBits));
    noteOutputs();
}

void Interpreter::ClearOutputs() {
    session_.OutputBits = 0;
    board().OutputWord(session_.OutputPort, 0);
    noteOutputs();
}

void Interpreter::noteOutputs() {
    if (record_)
        record_->noteOutputs(quint8(session_.OutputBits & 0xFF));
}

void Interpreter::paintLampsFromOutputBits() {
    for (int b = 0; b < 8; ++b)
        panel_.paintOutputLamp(b, (session_.OutputBits & (1 << b)) != 0);
}
