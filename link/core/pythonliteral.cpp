/*
 * Builds the literal in one pass over the UTF-16 units, so a backslash added by an escape is not
 * escaped again. Units outside the control ranges, surrogate pairs included, are copied unchanged.
 */
#include "link/core/pythonliteral.h"

QString pythonStringLiteral(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('\'');
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'\'') {
            literal += QLatin1Char('\\');
            literal += c;
        } else if (unit == u'\t') {
            literal += QLatin1String("\\t");
        } else if (unit == u'\n') {
            literal += QLatin1String("\\n");
        } else if (unit == u'\r') {
            literal += QLatin1String("\\r");
        } else if (unit < 0x20 || (unit >= 0x7f && unit < 0xa0)) {
            // Two hex digits suffice because these units are all below 0xa0: 0x1b becomes \x1b.
            literal += QLatin1String("\\x");
            literal += QLatin1Char(hex[unit >> 4]);
            literal += QLatin1Char(hex[unit & 0x0f]);
        } else {
            literal += c;
        }
    }
    literal += QLatin1Char('\'');
    return literal;
}
