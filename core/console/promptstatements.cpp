/*
 * Builds the Python statements as text and keeps no state here. The state is a list on the console
 * under one fixed global name: begin creates it, the pieces fill it in stream order, and inflate
 * consumes it. They therefore have to be run in that order, with discard as the way out after a
 * failure.
 */
#include "core/console/promptstatements.h"

#include "core/console/pyliteral.h"
#include "core/console/rawprograms.h"

namespace PromptStatements {

namespace {
const QString listName = QStringLiteral("_strider_b");
const QString functionName = QStringLiteral("_strider_i");
} // namespace

QString probe()
{
    return QStringLiteral("[hasattr(__import__(m),a) for m,a in (('deflate','DeflateIO'),('binascii','a2b_base64'),"
                          "('io','BytesIO'))]");
}

bool canInflate(const QString &output)
{
    // Compares the whole output, so one False or an ImportError report both mean no.
    return output.trimmed() == QLatin1String("[True, True, True]");
}

QString begin()
{
    return listName + QStringLiteral("=[]");
}

QStringList pieces(const QByteArray &stream)
{
    const QString start = listName + QStringLiteral(".append(b'");
    // A multiple of four, so that each piece decodes by itself.
    const int room = (lineLimit - int(start.size()) - 3) / 4 * 4;
    // With a start of 20 characters, 1001 / 4 * 4 gives 1000 base64 characters, or 750 bytes of
    // the stream, and a full statement is 1022 long.
    const QByteArray text = stream.toBase64();
    QStringList list;
    for (int from = 0; from < text.size(); from += room)
        list << start + QString::fromLatin1(text.mid(from, room)) + QStringLiteral("')");
    return list;
}

QString inflate(const QString &part)
{
    // Run through exec so that the loop needs no continuation lines, inside a function so
    // that no name of it stays among the globals.
    const QString code = QStringLiteral("def %1():\n"
                                        " import deflate,io,binascii\n"
                                        " d=deflate.DeflateIO(io.BytesIO(binascii.a2b_base64(b''.join(%2))),"
                                        "deflate.ZLIB)\n"
                                        " f=open(%3,'wb')\n"
                                        " try:\n"
                                        "  while 1:\n"
                                        "   b=d.read(%4)\n"
                                        "   if not b:break\n"
                                        "   f.write(b)\n"
                                        " finally:f.close()\n"
                                        "try:%1()\n"
                                        "finally:\n"
                                        " del %1\n"
                                        " globals().pop('%2',None)\n")
                             .arg(functionName, listName, PyLiteral::quoted(part))
                             .arg(RawPrograms::readPieceSize);
    // The name is quoted inside the code and the code is quoted again, which turns its line ends
    // into escapes and keeps the statement on one line.
    return QStringLiteral("exec(%1)").arg(PyLiteral::quoted(code));
}

QString discard()
{
    return QStringLiteral("globals().pop('%1',None)").arg(listName);
}

int overhead(const QString &part)
{
    // Builds the statements and measures them, since the length of inflate grows with the name and
    // its escapes.
    return int(probe().size() + begin().size() + inflate(part).size()) + 200;
}

} // namespace PromptStatements
