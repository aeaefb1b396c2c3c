#include "interpreter/VirtualClock.h"

ScriptedPump::ScriptedPump(const Clock& clock) : clock_(clock), origin_(clock.now()) {}

qint32 ScriptedPump::elapsed() const {
    return Clock::diff(clock_.now(), origin_);
}

void ScriptedPump::at(qint32 ms, std::function<void()> action) {
    int pos = 0;
    while (pos < actions_.size() && actions_[pos].ms <= ms)
        ++pos;
    actions_.insert(pos, Action{ms, std::move(action)});
}

void ScriptedPump::processPending() {
    ++passes_;
    // An action may script further actions or start a nested wait; take each one off first.
    while (!actions_.isEmpty() && actions_.first().ms <= elapsed()) {
        const Action action = actions_.takeFirst();
        action.run();
    }
    if (onPass)
        onPass();
}
