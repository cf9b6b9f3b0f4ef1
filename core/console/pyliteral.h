#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Python string and bytes literals as the robot console reads and prints them.
namespace PyLiteral {

// A str literal that denotes text exactly: single quotes (double ones when only single
// quotes occur), backslash escapes for the quote, the backslash and every control
// character, so that no line end or interrupt character is ever typed raw. Everything
// beyond ASCII is escaped too (\xNN, \uNNNN, \UNNNNNNNN): the literal is pure ASCII.
QString quoted(const QString &text);

// The str literal that starts at *pos, as the console prints one (a repr): quotes,
// the escapes \\ \' \" \n \r \t \xhh \uhhhh \Uhhhhhhhh, no raw control character.
// Advances *pos past it; nothing (and *pos unchanged) when no such literal starts there.
std::optional<QString> parseStr(const QString &text, int *pos);

// The bytes of text when it is exactly one bytes literal as the console prints one:
// b'...' or b"...", printable ASCII as itself, the escapes \\ \' \" \n \r \t \xhh.
std::optional<QByteArray> parseBytes(const QString &text);

} // namespace PyLiteral
