/*
 * Composes the Python statements that list, measure, read, replace and remove files on the robot,
 * and strictly reads what the console prints for them. outputOf cuts the echo and the prompt from
 * a reply and needs the very statement that was sent; its result suits parseListing and parseSize,
 * while removalOf calls it itself. The parsers walk the text with a shared position that moves
 * only when a piece matches, and they accept an output only if it is used up to its end.
 */
#include "core/console/robotfiles.h"

#include <limits>
#include <utility>

#include "core/console/pyliteral.h"
#include "core/console/strictutf8.h"

namespace RobotFiles {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QString kPrompt = QStringLiteral(">>> ");

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Decimal digits at text[*pos] that fit a qint64; advances *pos past them.
std::optional<qint64> readNumber(const QString &text, int *pos)
{
    int at = *pos;
    qint64 value = 0;
    while (at < text.size() && isDigit(text.at(at))) {
        const int digit = text.at(at).unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits and gives the largest qint64, but an 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++at;
    }
    // No digit at all is a failure, not a zero.
    if (at == *pos)
        return std::nullopt;
    *pos = at;
    return value;
}

bool expect(const QString &text, int *pos, QLatin1String what)
{
    if (QStringView(text).mid(*pos).startsWith(what)) {
        *pos += what.size();
        return true;
    }
    return false;
}

} // namespace

QString listingStatement()
{
    return QStringLiteral("[(f, os.stat(f)[6]) for f in os.listdir() if '.rob' in f]");
}

std::optional<QList<StoredFile>> parseListing(const QString &output)
{
    QList<StoredFile> files;
    int pos = 0;
    if (!expect(output, &pos, QLatin1String("[")))
        return std::nullopt;
    // An empty list has to be settled here, because the loop below demands at least one entry.
    if (expect(output, &pos, QLatin1String("]")))
        return pos == output.size() ? std::optional<QList<StoredFile>>(files) : std::nullopt;
    for (;;) {
        if (!expect(output, &pos, QLatin1String("(")))
            return std::nullopt;
        const std::optional<QString> name = PyLiteral::parseStr(output, &pos);
        if (!name || !expect(output, &pos, QLatin1String(", ")))
            return std::nullopt;
        const std::optional<qint64> size = readNumber(output, &pos);
        if (!size || !expect(output, &pos, QLatin1String(")")))
            return std::nullopt;
        // "[('1.rob', 20)]" gives one entry, the name 1.rob with size 20.
        files.append({*name, *size});
        if (expect(output, &pos, QLatin1String("]")))
            break;
        if (!expect(output, &pos, QLatin1String(", ")))
            return std::nullopt;
    }
    if (pos != output.size())
        return std::nullopt;
    return files;
}

bool isProgramFile(const QString &name)
{
    static const QString partSuffix = QStringLiteral(".part");
    // One ".part" is taken off before the name is judged, so "3.rob.part" counts just as "3.rob"
    // does.
    const QString group = name.endsWith(partSuffix) ? name.chopped(partSuffix.size()) : name;
    return slotOfFile(group) > 0 || group == QLatin1String("runonline.rob");
}

int slotOfFile(const QString &name)
{
    static const QString suffix = QStringLiteral(".rob");
    if (!name.endsWith(suffix))
        return 0;
    const QString number = name.chopped(suffix.size());
    // Refusing a leading zero leaves each slot a single name: "1.rob" is slot 1, "01.rob" is none.
    // Three digits at most also keep toInt from overflowing.
    if (number.isEmpty() || number.size() > 3 || number.at(0) == QLatin1Char('0'))
        return 0;
    for (const QChar c : number) {
        if (!isDigit(c))
            return 0;
    }
    const int slot = number.toInt();
    return slot >= 1 && slot <= slotCount ? slot : 0;
}

QMap<int, qint64> slotSizes(const QList<StoredFile> &files)
{
    QMap<int, qint64> sizes;
    for (const StoredFile &file : files) {
        // Slot 0 stands for no slot, so other files are left out. If a slot came twice, the later
        // size would win.
        if (const int slot = slotOfFile(file.name))
            sizes.insert(slot, file.size);
    }
    return sizes;
}

QString removeStatement(const QString &name)
{
    return QStringLiteral("os.remove(%1)").arg(PyLiteral::quoted(name));
}

QString sizeStatement(const QString &name)
{
    return QStringLiteral("os.stat(%1)[6]").arg(PyLiteral::quoted(name));
}

QString replaceStatement(const QString &source, const QString &target)
{
    const QString to = PyLiteral::quoted(target);
    // The target is removed first so that the rename finds the name free; between the two steps
    // the content exists only under source. Both names go into one arg() call, so a "%1" inside a
    // name is not replaced in turn.
    return QStringLiteral("os.remove(%1) if %1 in os.listdir() else None; os.rename(%2, %1)")
        .arg(to, PyLiteral::quoted(source));
}

QString removeWhileStatement(const QString &name, const QString &kept)
{
    // Prints nothing whether it removed the file or skipped it, so an empty output does not tell
    // which.
    return QStringLiteral("os.remove(%1) if %2 in os.listdir() else None")
        .arg(PyLiteral::quoted(name), PyLiteral::quoted(kept));
}

QString openForReadStatement(const QString &name)
{
    // The handle stays in the console's global fr, which the read and close statements use, so
    // this one must run first.
    return QStringLiteral("fr = open(%1,'rb')").arg(PyLiteral::quoted(name));
}

QString readStatement()
{
    // Each run gives the next piece, and an empty bytes literal once the file is at its end.
    return QStringLiteral("fr.read(%1)").arg(readPieceSize);
}

QString closeReadStatement()
{
    return QStringLiteral("fr.close()");
}

std::optional<QString> outputOf(const QString &reply, const QString &statement)
{
    QString echo = statement;
    // A Ctrl-C sent along with the statement is not looked for in the echo.
    echo.remove(QChar(0x03));
    echo += kLineEnd;
    const int at = reply.indexOf(echo);
    if (at < 0)
        return std::nullopt;
    QString output = reply.mid(at + echo.size());
    // The prompt stands last, so it goes before the line end: "20\r\n>>> " becomes "20". Just one
    // line end is cut, so blank lines the program printed before it stay.
    if (output.endsWith(kPrompt))
        output.chop(kPrompt.size());
    if (output.endsWith(kLineEnd))
        output.chop(kLineEnd.size());
    return output;
}

std::optional<qint64> parseSize(const QString &output)
{
    int pos = 0;
    const std::optional<qint64> size = readNumber(output, &pos);
    if (!size || pos != output.size())
        return std::nullopt;
    return size;
}

bool reportsMissingFile(const QString &output)
{
    // Only the last line names the error, so the output must come without its final line end, as
    // outputOf leaves it.
    const QString last = output.split(kLineEnd).constLast();
    return output.startsWith(QLatin1String("Traceback")) &&
           (last == QLatin1String("OSError: [Errno 2] ENOENT") || last == QLatin1String("OSError: 2"));
}

Removal removalOf(const QString &reply, const QString &statement)
{
    const std::optional<QString> output = outputOf(reply, statement);
    if (!output)
        return Removal::Failed;
    // A removal that worked prints nothing. A reply without the echo proves nothing and counts as
    // Failed above.
    if (output->isEmpty())
        return Removal::Removed;
    return reportsMissingFile(*output) ? Removal::Missing : Removal::Failed;
}

std::optional<QString> documentOfStoredBytes(const QByteArray &bytes)
{
    // A byte-order mark is part of the file: it stays.
    std::optional<QString> decoded = StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Kept);
    if (!decoded)
        return std::nullopt;
    QString text = std::move(*decoded);
    // The pairs go first; otherwise each CR LF would end up as two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace RobotFiles
