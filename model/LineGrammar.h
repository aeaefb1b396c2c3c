/*
 * Wraps each core line-grammar function for QString: arguments pass as UTF-16 views, and text
 * results come back through FromCore, so the parsing rules live only in the core.
 */
#pragma once
// The line grammar at the Qt edge: the core's (core/LineGrammar.h) for QString.
#include "core/LineGrammar.h"
#include "model/CoreText.h"

#include <optional>

using core::LineKind;
using core::LongestWaitSeconds;

inline LineKind Classify(const QString& line) {
    return core::Classify(CoreView(line));
}
inline bool IsUnreadableLine(const QString& line) {
    return core::IsUnreadableLine(CoreView(line));
}
// An empty reason from the core comes back as an empty QString.
inline QString UnrunnableReason(const QString& line) {
    return FromCore(core::UnrunnableReason(CoreView(line)));
}
inline bool IsJumpBearing(const QString& line) {
    return core::IsJumpBearing(CoreView(line));
}
// None when the core finds no readable target, so callers must check before using the number.
inline std::optional<int> TargetField(const QString& line) {
    return core::TargetField(CoreView(line));
}
inline std::optional<int> CountField(const QString& line) {
    return core::CountField(CoreView(line));
}
inline QString MyCommandName(const QString& line) {
    return FromCore(core::MyCommandName(CoreView(line)));
}
inline QString MyCommandLine(const QString& name) {
    return FromCore(core::MyCommandLine(CoreView(name)));
}
inline QString TimeLine(const QString& interval) {
    return FromCore(core::TimeLine(CoreView(interval)));
}
inline float NumberInText(const QString& text) {
    return core::NumberInText(CoreView(text));
}
inline std::optional<int> OutputNumber(const QString& line) {
    return core::OutputNumber(CoreView(line));
}
inline std::optional<bool> InputJumpsWhenOn(const QString& line) {
    return core::InputJumpsWhenOn(CoreView(line));
}
inline float TimeLineSeconds(const QString& line) {
    return core::TimeLineSeconds(CoreView(line));
}

// Built once from the core's word; as an inline variable it is one shared QString across every
// translation unit that includes this header.
inline const QString MyCommandWord = FromCore(core::MyCommandWord);
