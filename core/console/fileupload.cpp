/*
 * Turns a document into the Python statements that write it to a robot file, and computes the
 * bytes that result. chunks() cuts the text, chunkBytes() converts line ends and encodes, and
 * bytesLiteral() makes the result typeable. storedBytes() takes the same path without the
 * statements, so sizes and contents computed from it agree with what they write.
 */
#include "core/console/fileupload.h"

#include "core/console/pyliteral.h"

namespace FileUpload {

QStringList chunks(const QString &document)
{
    QStringList pieces;
    int from = 0;
    while (from < document.size()) {
        // A pair at positions 127 and 128 makes the first piece 127 characters long. The length >
        // 1 test keeps a piece from shrinking to nothing, so the loop always advances.
        int length = qMin(chunkSize, document.size() - from);
        // Never cut a surrogate pair: each half alone would not encode.
        if (length > 1 && from + length < document.size() && document.at(from + length - 1).isHighSurrogate())
            --length;
        pieces << document.mid(from, length);
        from += length;
    }
    return pieces;
}

QByteArray chunkBytes(const QString &chunk)
{
    QString text = chunk;
    // CR LF has to go first, or it would end up as two CRs. "a\r\nb\n" becomes "a\rb\r".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text.toUtf8();
}

QString bytesLiteral(const QByteArray &bytes)
{
    // Text with both kinds of quote stays in single quotes, and its single quotes are escaped.
    const bool doubleQuoted = bytes.contains('\'') && !bytes.contains('"');
    const char delimiter = doubleQuoted ? '"' : '\'';
    static const char hex[] = "0123456789abcdef";

    QString literal;
    literal.reserve(bytes.size() + 3);
    literal += QLatin1Char('b');
    literal += QLatin1Char(delimiter);
    for (const char c : bytes) {
        // Unsigned, because a plain char may be negative above 0x7f and would break the
        // comparisons and the table index. 0xe9 becomes \xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\' || byte == static_cast<unsigned char>(delimiter)) {
            literal += QLatin1Char('\\');
            literal += QLatin1Char(c);
        } else if (byte == '\t') {
            literal += QLatin1String("\\t");
        } else if (byte == '\n') {
            literal += QLatin1String("\\n");
        } else if (byte == '\r') {
            literal += QLatin1String("\\r");
        } else if (byte < 0x20 || byte >= 0x7f) {
            literal += QLatin1String("\\x");
            literal += QLatin1Char(hex[byte >> 4]);
            literal += QLatin1Char(hex[byte & 0x0f]);
        } else {
            literal += QLatin1Char(c);
        }
    }
    literal += QLatin1Char(delimiter);
    return literal;
}

QByteArray storedBytes(const QString &document)
{
    // Converted piece by piece, not as a whole: a CR LF split between two pieces becomes two CRs,
    // and the count must include both.
    QByteArray bytes;
    for (const QString &chunk : chunks(document))
        bytes += chunkBytes(chunk);
    return bytes;
}

qint64 byteCount(const QString &document)
{
    return storedBytes(document).size();
}

QString partName(const QString &fileName)
{
    return fileName + QStringLiteral(".part");
}

QString openStatement(const QString &fileName)
{
    return QStringLiteral("fp = open(%1,'w')").arg(PyLiteral::quoted(fileName));
}

QString closeStatement()
{
    return QStringLiteral("fp.close()");
}

QString writeStatement(const QString &chunk)
{
    return QStringLiteral("fp.write(%1)").arg(bytesLiteral(chunkBytes(chunk)));
}

} // namespace FileUpload
