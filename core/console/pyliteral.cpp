#include "core/console/pyliteral.h"

#include <QVector>

namespace PyLiteral {

namespace {

const char hexDigits[] = "0123456789abcdef";

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The value of count hex digits at text[at]; -1 when they are not all there.
qint64 hexNumber(const QString &text, int at, int count)
{
    if (at + count > text.size())
        return -1;
    qint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexValue(text.at(at + i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isControl(uint code)
{
    return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

// The body of a literal whose opening quote is at text[*pos]; each character or escape
// goes to take(code, escaped). Stops after the closing quote.
template <typename Take> bool readBody(const QString &text, int *pos, bool bytes, Take take)
{
    int i = *pos;
    if (i >= text.size())
        return false;
    const QChar quote = text.at(i);
    if (quote != QLatin1Char('\'') && quote != QLatin1Char('"'))
        return false;
    ++i;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == quote) {
            *pos = i + 1;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            const uint code = c.unicode();
            // MicroPython prints the C1 controls of a str as they are; everything below
            // 0x20 and DEL it escapes, so those never stand raw in a literal.
            const bool rawC1 = !bytes && code >= 0x80 && code < 0xa0;
            if ((isControl(code) && !rawC1) || (bytes && code > 0x7e))
                return false;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                take(QChar::surrogateToUcs4(c, text.at(i + 1)));
                i += 2;
                continue;
            }
            if (c.isSurrogate())
                return false;
            take(code);
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return false;
        const char escape = text.at(i + 1).toLatin1();
        i += 2;
        qint64 value = -1;
        switch (escape) {
        case '\\':
        case '\'':
        case '"':
            value = escape;
            break;
        case 'n':
            value = '\n';
            break;
        case 'r':
            value = '\r';
            break;
        case 't':
            value = '\t';
            break;
        case 'x':
            value = hexNumber(text, i, 2);
            i += 2;
            break;
        case 'u':
            value = bytes ? -1 : hexNumber(text, i, 4);
            i += 4;
            break;
        case 'U':
            value = bytes ? -1 : hexNumber(text, i, 8);
            i += 8;
            break;
        default:
            break;
        }
        // A str's escaped surrogate stands for a byte of a name that is not UTF-8 (a
        // console that lists such names so): it cannot be typed back, so it reads as U+FFFD.
        if (!bytes && value >= 0xd800 && value <= 0xdfff)
            value = 0xfffd;
        if (value < 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        take(uint(value));
    }
    return false;
}

} // namespace

QString quoted(const QString &text)
{
    const bool doubleQuoted = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'));
    const QChar delimiter = doubleQuoted ? QLatin1Char('"') : QLatin1Char('\'');
    QString literal;
    literal.reserve(text.size() + 2);
    literal += delimiter;
    // Pure ASCII on the wire: the console's line editor drops what it cannot type, so
    // a name beyond ASCII typed as itself could arrive as another name.
    const auto hex = [&literal](uint code, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            literal += QLatin1Char(hexDigits[(code >> shift) & 0x0f]);
    };
    const auto codes = text.toUcs4();
    for (const uint code : codes) {
        if (code == '\\' || code == delimiter.unicode()) {
            literal += QLatin1Char('\\');
            literal += QChar(char16_t(code));
        } else if (isControl(code) || (code >= 0x7f && code <= 0xff)) {
            literal += QLatin1String("\\x");
            hex(code, 2);
        } else if (code > 0xffff) {
            literal += QLatin1String("\\U");
            hex(code, 8);
        } else if (code > 0x7f) {
            literal += QLatin1String("\\u");
            hex(code, 4);
        } else {
            literal += QChar(char16_t(code));
        }
    }
    literal += delimiter;
    return literal;
}

std::optional<QString> parseStr(const QString &text, int *pos)
{
    int at = *pos;
    QString value;
    const bool ok = readBody(text, &at, false, [&value](uint code) {
        if (QChar::requiresSurrogates(code)) {
            value += QChar(QChar::highSurrogate(code));
            value += QChar(QChar::lowSurrogate(code));
        } else {
            value += QChar(char16_t(code));
        }
    });
    if (!ok)
        return std::nullopt;
    *pos = at;
    return value;
}

std::optional<QByteArray> parseBytes(const QString &text)
{
    if (!text.startsWith(QLatin1Char('b')))
        return std::nullopt;
    int at = 1;
    QByteArray value;
    bool fits = true;
    const bool ok = readBody(text, &at, true, [&value, &fits](uint code) {
        if (code > 0xff)
            fits = false;
        value += char(code);
    });
    if (!ok || !fits || at != text.size())
        return std::nullopt;
    return value;
}

} // namespace PyLiteral
