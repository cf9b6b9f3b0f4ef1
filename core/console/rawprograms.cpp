/*
 * Writes the Python programs that carry a file to and from the console, and reads what they print.
 * For an upload, the probe's answer selects a packing, writeBlock adds the blocks to a part file
 * in order, and replace checks that file and renames it to the target. For a download, the output
 * of fetch or fetchCompressed goes through FetchReading::take as it arrives, and finish gives the
 * final judgement. The printed lines are a small protocol between program and parser, so a change
 * to one needs the same change in the other.
 */
#include "core/console/rawprograms.h"

#include <QCryptographicHash>

#include "core/console/fileupload.h"
#include "core/console/pyliteral.h"
#include "core/console/zlibstream.h"

namespace RawPrograms {

namespace {

// The one global name a program makes, gone again when it ends (even by an error).
const QString functionName = QStringLiteral("_strider_xfer");

// The base64 alphabet has no quote or backslash, so the text needs no escaping.
QString base64Literal(const QByteArray &bytes)
{
    return QStringLiteral("b'") + QString::fromLatin1(bytes.toBase64()) + QLatin1Char('\'');
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The lines of output, each without its line end (CR LF on a board, LF where the port
// prints it bare); nothing after the last line end.
QList<QByteArray> linesOf(const QByteArray &output)
{
    // A last line without a line end is kept like the others, while empty output gives an empty
    // list.
    QList<QByteArray> lines = output.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

std::optional<qint64> decimal(const QByteArray &text)
{
    // Eighteen digits stay below 10^18, which fits a qint64, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<QByteArray> bytesLiteral(const QByteArray &text)
{
    // Latin-1 maps each byte to one character, so a byte beyond ASCII reaches the parser and is
    // refused there.
    return PyLiteral::parseBytes(QString::fromLatin1(text));
}

// The first letters of the modules, in the order in which probe asks for them. The indices in
// parseProbe rely on the same order.
const char abilityLetters[] = "dzbhi";

} // namespace

// body: the function's lines, each indented by one space and ending in a line end.
// MicroPython's raw REPL sets __file__ to '<stdin>' for every program and leaves it among
// the globals: the last program of a transfer takes it away again.
QByteArray program(const QString &body, bool last)
{
    // The body is appended after the substitution, so a percent sign in it is left alone.
    QString text = QStringLiteral("def %1():\n").arg(functionName) + body;
    if (last)
        text += QStringLiteral("try:%1()\nfinally:\n del %1\n if globals().get('__file__')=='<stdin>':del __file__\n")
                    .arg(functionName);
    else
        text += QStringLiteral("try:%1()\nfinally:del %1\n").arg(functionName);
    return text.toUtf8();
}

bool Abilities::operator==(const Abilities &other) const
{
    return deflate == other.deflate && zlib == other.zlib && binascii == other.binascii && hashlib == other.hashlib &&
           io == other.io;
}

QByteArray probe()
{
    // Prints a letter or a dash for each place: a console that lacks just zlib answers
    // "abilities:d-bhi". The attribute is tested as well, since a module can exist without it.
    return program(QStringLiteral(" r=''\n"
                                  " for m,a in (('deflate','DeflateIO'),('zlib','decompress'),"
                                  "('binascii','a2b_base64'),('hashlib','sha256'),('io','BytesIO')):\n"
                                  "  try:r+=m[0] if hasattr(__import__(m),a) else '-'\n"
                                  "  except ImportError:r+='-'\n"
                                  " print('abilities:'+r)\n"));
}

std::optional<Abilities> parseProbe(const QByteArray &output)
{
    const QList<QByteArray> lines = linesOf(output);
    static const QByteArray prefix("abilities:");
    // Anything besides the one expected line means the answer can't be trusted, so no abilities
    // are reported instead of a partial set.
    if (lines.size() != 1 || !lines.first().startsWith(prefix))
        return std::nullopt;
    const QByteArray letters = lines.first().mid(prefix.size());
    if (letters.size() != 5)
        return std::nullopt;
    bool has[5] = {};
    for (int i = 0; i < 5; ++i) {
        // A letter counts only in its own place, so a reordered or damaged answer is refused.
        if (letters.at(i) == abilityLetters[i])
            has[i] = true;
        else if (letters.at(i) != '-')
            return std::nullopt;
    }
    Abilities abilities;
    abilities.deflate = has[0];
    abilities.zlib = has[1];
    abilities.binascii = has[2];
    abilities.hashlib = has[3];
    abilities.io = has[4];
    return abilities;
}

// Both compressed packings travel as base64 and need binascii. Deflate comes first: it also needs
// io, but its program inflates in small reads, where the zlib one holds the whole inflated block
// in memory.
Packing packingFor(const Abilities &abilities, bool compress)
{
    if (!compress || !abilities.binascii)
        return Packing::Plain;
    if (abilities.deflate && abilities.io)
        return Packing::Deflate;
    return abilities.zlib ? Packing::Zlib : Packing::Plain;
}

QList<QByteArray> blocks(const QByteArray &bytes)
{
    QList<QByteArray> list;
    for (int from = 0; from < bytes.size(); from += blockSize)
        list << bytes.mid(from, blockSize);
    // An empty file still yields one empty block, so that writeBlock has something to create the
    // part file with.
    if (list.isEmpty())
        list << QByteArray();
    return list;
}

QByteArray zlibStream(const QByteArray &block)
{
    // qCompress: the length in four bytes (big-endian), then a zlib stream made with a
    // 32 KB window. A back reference never reaches further than the block is long, so a
    // window as large as the block is enough; the header says so (CINFO: log2 - 8).
    // qCompress gives only the length for no bytes: the stream of nothing is one empty
    // final block and the checksum 1.
    QByteArray stream =
        block.isEmpty() ? QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8) : qCompress(block, 9).mid(4);
    // Finds the smallest window from 256 bytes up to 32 KB that covers the block. A block of 1000
    // bytes gets 10 bits, and so a first header byte of 0x28.
    int windowBits = 8;
    while (windowBits < 15 && (1 << windowBits) < block.size())
        ++windowBits;
    const int cmf = ((windowBits - 8) << 4) | 8;
    // Keeps the level and dictionary bits and works out the five check bits anew, as the two
    // header bytes read as one big-endian number must be a multiple of 31. With 0x28 and a kept
    // 0xC0, 10432 leaves 16, so 15 is added: 10447 is 31 * 337. The added value is at most 30 and
    // can't carry into the kept bits.
    int flg = quint8(stream.at(1)) & 0xe0;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    // Changing the header leaves the checksum at the end valid, because that covers the
    // uncompressed bytes.
    stream[0] = char(cmf);
    stream[1] = char(flg);
    return stream;
}

// The first block empties any part file left from before, and later ones append. The blocks must
// therefore go out in order and once each: a block sent twice is stored twice.
QByteArray writeBlock(const QString &part, const QByteArray &block, bool first, Packing packing)
{
    const QString open = QStringLiteral(" f=open(%1,'%2')\n")
                             .arg(PyLiteral::quoted(part), first ? QStringLiteral("wb") : QStringLiteral("ab"));
    switch (packing) {
    case Packing::Plain:
        return program(open +
                       QStringLiteral(" try:f.write(%1)\n finally:f.close()\n").arg(FileUpload::bytesLiteral(block)));
    case Packing::Deflate:
        // Reads 256 bytes at a time, so the inflated block is not held in memory as a whole. The
        // file is closed even when inflating fails.
        return program(QStringLiteral(" import deflate,io,binascii\n") + open +
                       QStringLiteral(" try:\n"
                                      "  d=deflate.DeflateIO(io.BytesIO(binascii.a2b_base64(%1)),deflate.ZLIB)\n"
                                      "  while 1:\n"
                                      "   b=d.read(256)\n"
                                      "   if not b:break\n"
                                      "   f.write(b)\n"
                                      " finally:f.close()\n")
                           .arg(base64Literal(zlibStream(block))));
    case Packing::Zlib:
        return program(QStringLiteral(" import zlib,binascii\n") + open +
                       QStringLiteral(" try:f.write(zlib.decompress(binascii.a2b_base64(%1)))\n"
                                      " finally:f.close()\n")
                           .arg(base64Literal(zlibStream(block))));
    }
    return QByteArray();
}

// The size is filled in either way, the digest just by hash. The same Check has to go to replace
// and to parseReplace, or the answer is read in the wrong form.
Check checkOf(const QByteArray &bytes, bool byHash)
{
    Check check;
    check.byHash = byHash;
    check.size = bytes.size();
    if (byHash)
        check.sha256 = sha256(bytes);
    return check;
}

// The console measures the part file itself and prints the result before acting on it. On a
// mismatch it removes the part file and returns, which leaves the target untouched. Otherwise it
// removes the old target, renames the part file and prints "stored".
QByteArray replace(const QString &part, const QString &target, const Check &check)
{
    const QString from = PyLiteral::quoted(part);
    const QString to = PyLiteral::quoted(target);
    // Either branch ends in an open "if" line for the mismatch, and the shared text after them
    // supplies its indented body. A new kind of check has to end the same way.
    QString body;
    if (check.byHash) {
        body = QStringLiteral(" import os,hashlib\n"
                              " h=hashlib.sha256()\n"
                              " f=open(%1,'rb')\n"
                              " try:\n"
                              "  while 1:\n"
                              "   b=f.read(%2)\n"
                              "   if not b:break\n"
                              "   h.update(b)\n"
                              " finally:f.close()\n"
                              " d=h.digest()\n"
                              " print('sha256',d)\n"
                              " if d!=%3:\n")
                   .arg(from)
                   .arg(readPieceSize)
                   .arg(FileUpload::bytesLiteral(check.sha256));
    } else {
        body = QStringLiteral(" import os\n"
                              " n=os.stat(%1)[6]\n"
                              " print('size',n)\n"
                              " if n!=%2:\n")
                   .arg(from)
                   .arg(check.size);
    }
    // The old target is looked up in the listing of the current directory, so the names have to be
    // plain names there, without a path.
    body += QStringLiteral("  os.remove(%1)\n"
                           "  return\n"
                           " if %2 in os.listdir():os.remove(%2)\n"
                           " os.rename(%1,%2)\n"
                           " print('stored')\n")
                .arg(from, to);
    return program(body, true);
}

// One line means the file was measured but not stored, and two mean it was stored. Other output
// gives nothing, so a caller can tell an unreadable answer from a mismatch.
std::optional<Replaced> parseReplace(const QByteArray &output, const Check &check)
{
    const QList<QByteArray> lines = linesOf(output);
    if (lines.isEmpty() || lines.size() > 2)
        return std::nullopt;
    Replaced replaced;
    const QByteArray &first = lines.first();
    if (check.byHash) {
        static const QByteArray prefix("sha256 ");
        const std::optional<QByteArray> digest =
            first.startsWith(prefix) ? bytesLiteral(first.mid(prefix.size())) : std::nullopt;
        if (!digest)
            return std::nullopt;
        // Compared here again instead of relying on the console's own test, which lets a "stored"
        // that contradicts the digest be refused below.
        replaced.matched = *digest == check.sha256;
    } else {
        static const QByteArray prefix("size ");
        const std::optional<qint64> size = first.startsWith(prefix) ? decimal(first.mid(prefix.size())) : std::nullopt;
        if (!size)
            return std::nullopt;
        replaced.matched = *size == check.size;
    }
    if (lines.size() == 2) {
        // The program renames only what matched.
        if (lines.at(1) != "stored" || !replaced.matched)
            return std::nullopt;
        replaced.stored = true;
    }
    return replaced;
}

QByteArray discard(const QString &part)
{
    // Looks before removing, so a part file that does not exist is no error.
    return program(QStringLiteral(" import os\n if %1 in os.listdir():os.remove(%1)\n").arg(PyLiteral::quoted(part)));
}

namespace {

// The start of both fetch programs: the modules, "missing" for a file that is not there,
// else its size (and, by hash, the digest begun).
QString fetchOpening(const QString &modules, const QString &name, bool byHash)
{
    // The modules passed in must include os, which the listing and the size both use.
    QString body = QStringLiteral(" import %1%2\n"
                                  " n=%3\n"
                                  " if n not in os.listdir():\n"
                                  "  print('missing')\n"
                                  "  return\n")
                       .arg(modules, byHash ? QStringLiteral(",hashlib") : QString(), PyLiteral::quoted(name));
    if (byHash)
        body += QStringLiteral(" h=hashlib.sha256()\n");
    body += QStringLiteral(" print('size',os.stat(n)[6])\n");
    return body;
}

} // namespace

// Prints the size, then each piece as a bytes literal on its own line, then the digest if asked
// for. The console holds one piece at a time, not the whole file.
QByteArray fetch(const QString &name, bool byHash)
{
    QString body = fetchOpening(QStringLiteral("os"), name, byHash);
    body += QStringLiteral(" f=open(n,'rb')\n"
                           " try:\n"
                           "  while 1:\n"
                           "   b=f.read(%1)\n"
                           "   if not b:break\n")
                .arg(readPieceSize);
    if (byHash)
        body += QStringLiteral("   h.update(b)\n");
    body += QStringLiteral("   print(b)\n"
                           " finally:f.close()\n");
    if (byHash)
        body += QStringLiteral(" print('sha256',h.digest())\n");
    return program(body, true);
}

// The compressed stream gathers in the console's memory before any of it is printed. It must be
// closed before getvalue, since closing writes the end of the stream. Slices of 768 bytes divide
// by three, so each full one becomes 1024 base64 characters without padding, and the [:-1] drops
// the line end that b2a_base64 adds.
QByteArray fetchCompressed(const QString &name, bool byHash)
{
    QString body = fetchOpening(QStringLiteral("os,io,deflate,binascii"), name, byHash);
    body += QStringLiteral(" z=io.BytesIO()\n"
                           " c=deflate.DeflateIO(z,deflate.ZLIB,%1)\n"
                           " with open(n,'rb') as f:\n"
                           "  while 1:\n"
                           "   b=f.read(%2)\n"
                           "   if not b:break\n")
                .arg(compressWindowBits)
                .arg(readPieceSize);
    if (byHash)
        body += QStringLiteral("   h.update(b)\n");
    body += QStringLiteral("   c.write(b)\n"
                           " c.close()\n"
                           " v=z.getvalue()\n"
                           " for i in range(0,len(v),768):print('z',binascii.b2a_base64(v[i:i+768])[:-1])\n");
    if (byHash)
        body += QStringLiteral(" print('sha256',h.digest())\n");
    return program(body, true);
}

// Output may arrive cut anywhere, so an unfinished line waits in m_pending for the next call:
// "size 1" followed by "2" and a line end reads as size 12. The loop stops as soon as a line ends
// the reading.
FetchReading::State FetchReading::take(const QByteArray &output)
{
    m_pending += output;
    int end;
    while (m_state == State::Reading && (end = m_pending.indexOf('\n')) >= 0) {
        QByteArray text = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (text.endsWith('\r'))
            text.chop(1);
        m_state = line(text);
    }
    // Missing is the whole output: anything after it is not the program's.
    if (m_state == State::Missing && !m_pending.isEmpty())
        m_state = State::Broken;
    return m_state;
}

// Enforces the order of the lines: the size first, then data of one kind, and the digest last.
FetchReading::State FetchReading::line(const QByteArray &text)
{
    if (!m_size) {
        if (text == "missing" && m_bytes.isEmpty())
            return State::Missing;
        static const QByteArray prefix("size ");
        m_size = text.startsWith(prefix) ? decimal(text.mid(prefix.size())) : std::nullopt;
        return m_size ? State::Reading : State::Broken;
    }
    if (m_digest)
        return State::Broken;
    if (text.startsWith("z b'")) {
        // Skips "z " and leaves the literal. Packed and plain pieces must not mix, because finish
        // replaces the plain bytes with the inflated ones.
        const std::optional<QByteArray> piece = bytesLiteral(text.mid(2));
        if (!piece || piece->isEmpty() || !m_bytes.isEmpty())
            return State::Broken;
        // Without this option Qt skips invalid characters, and a damaged piece would decode to
        // other bytes unnoticed.
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(*piece, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return State::Broken;
        m_packed += *decoded;
        return State::Reading;
    }
    if (text.startsWith("b'") || text.startsWith("b\"")) {
        const std::optional<QByteArray> piece = bytesLiteral(text);
        // Plain data beyond the announced size breaks off the reading at once instead of piling up
        // until finish.
        if (!piece || piece->isEmpty() || !m_packed.isEmpty() || m_bytes.size() + piece->size() > *m_size)
            return State::Broken;
        m_bytes += *piece;
        return State::Reading;
    }
    static const QByteArray prefix("sha256 ");
    if (m_byHash && text.startsWith(prefix)) {
        m_digest = bytesLiteral(text.mid(prefix.size()));
        return m_digest ? State::Reading : State::Broken;
    }
    return State::Broken;
}

// To be called when the output has ended, as this is where missing data shows. Calling it again
// returns the same state.
FetchReading::State FetchReading::finish()
{
    if (m_state != State::Reading)
        return m_state;
    if (!m_packed.isEmpty() && m_size) {
        const std::optional<QByteArray> inflated = ZlibStream::inflate(m_packed, *m_size);
        if (!inflated) {
            m_state = State::Broken;
            return m_state;
        }
        m_bytes = *inflated;
        m_packed.clear();
    }
    // Text still pending means the output stopped inside a line. An empty file passes with size 0
    // and no data lines.
    const bool whole = m_pending.isEmpty() && m_size && m_bytes.size() == *m_size;
    // The digest is taken over the inflated bytes, because the console hashes the file's content
    // before compressing it. A digest that was asked for but did not come counts as a failure.
    const bool verified = !m_byHash || (m_digest && *m_digest == sha256(m_bytes));
    m_state = whole && verified ? State::Done : State::Broken;
    return m_state;
}

} // namespace RawPrograms
