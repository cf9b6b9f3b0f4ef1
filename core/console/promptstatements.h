#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A compressed download by statements at the friendly prompt, for a console without a raw
// REPL: the zlib stream goes in base64 pieces into a list, one statement inflates it into
// the temporary file. Every statement is one line of printable ASCII.
namespace PromptStatements {

// The longest statement typed: MicroPython's line editor takes far longer lines (its line
// grows as it reads), and a statement this long still echoes in under 0.1 s at 115200 baud.
constexpr int lineLimit = 1024;
// The inflater keeps 2^windowBits bytes: small enough for a small board's memory.
constexpr int windowBits = 12;

// Prints "[True, True, True]" when deflate.DeflateIO, binascii.a2b_base64 and io.BytesIO are
// there (an ImportError otherwise).
QString probe();
// Whether the probe's output says the console can inflate.
bool canInflate(const QString &output);
QString begin(); // the empty list of pieces
// The statements that add the stream's base64 to the list, each at most lineLimit long.
QStringList pieces(const QByteArray &stream);
// Inflates the list into part (created or emptied), and forgets the list, even on an error.
QString inflate(const QString &part);
// Forgets the list after a failure (nothing when it is not there).
QString discard();
// The statements' own length besides the pieces, to tell whether compressing pays.
int overhead(const QString &part);

} // namespace PromptStatements
