#pragma once

#include <QString>

// The text as a Python string literal in single quotes that the console reads back as the
// same text. Backslash and quote are escaped and so is every control character, so that
// nothing in the text can end the literal or the line the statement is typed on.
QString pythonStringLiteral(const QString &text);
