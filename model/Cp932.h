#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Code page 932 (core/Cp932.h) for QString and QByteArray: the encoding of every program file,
// temporary file and received program.
// Bytes that are no character of the code page (a stray byte, a lead byte without its second
// byte, an unassigned pair) each become U+FFFD, so a damaged file still reads line for line.
QString DecodeCp932(const QByteArray& bytes);
// The text in code page 932; none when a character has no form in it (a file must never get
// a "?" in place of a character that was there). U+FFFD, the mark of a damaged byte, is "?".
std::optional<QByteArray> EncodeCp932(const QString& text);
