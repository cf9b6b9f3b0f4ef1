/*
 * Builds the MicroPython programs that carry a group of bytes to a temporary file on the robot,
 * check it there and rename it onto the target, and reads what they print. plan() returns a lone
 * probing program when the console's abilities are unknown; otherwise it weighs a plain plan
 * against a compressed one, both made by planWith(). A plan's programs must run in list order,
 * because early ones define globals that later ones call and the last removes them. parseReply()
 * holds an output against the program of the same index, and discard() clears up after a transfer
 * that did not finish.
 */
#include "core/console/streamprograms.h"

#include <QCryptographicHash>

#include "core/console/fileupload.h"
#include "core/console/pyliteral.h"
#include "core/console/zlibstream.h"

namespace StreamPrograms {

namespace {

const QString functionName = QStringLiteral("_strider_xfer");
// The names that live from the first program of a transfer to its last (or its discard).
const QString putName = QStringLiteral("_strider_put");
const QString bufferName = QStringLiteral("_strider_buf");
const QString hashName = QStringLiteral("_strider_hash");

// indent: the statement's indentation (its scope's names are its own).
QString forgetGlobals(const QString &indent)
{
    // The default of None lets pop pass over names that were never defined, such as the buffer of
    // a plain transfer.
    return indent +
           QStringLiteral("[globals().pop(k,None) for k in ('%1','%2','%3')]\n").arg(putName, bufferName, hashName);
}

// The function that gives a file's SHA-256, for the slot's question and the last check.
// global: the function outlives the program (the last one of the transfer removes it).
QString hashDefinition(bool global)
{
    // hashlib is imported inside the function, so a console without it raises ImportError at the
    // call, where slotQuestion() catches it, and not at the definition. %3 becomes a whole line or
    // nothing.
    return QStringLiteral("%3"
                          " def %1(n):\n"
                          "  import hashlib\n"
                          "  h=hashlib.sha256()\n"
                          "  f=open(n,'rb')\n"
                          "  try:\n"
                          "   while 1:\n"
                          "    b=f.read(%2)\n"
                          "    if not b:break\n"
                          "    h.update(b)\n"
                          "  finally:f.close()\n"
                          "  return h.digest()\n")
        .arg(hashName)
        .arg(RawPrograms::readPieceSize)
        .arg(global ? QStringLiteral(" global %1\n").arg(hashName) : QString());
}

// As RawPrograms: the body in one function that is gone again when the program ends; the
// last program of a transfer also takes away the transfer's names and MicroPython's __file__.
QByteArray program(const QString &body, bool last)
{
    // arg() runs on the def line before the body is joined, because it would take per cent signs
    // in a body for place markers. The body must be indented by at least one space and end with a
    // newline. The finally clause removes the names even when the body raises.
    QString text = QStringLiteral("def %1():\n").arg(functionName) + body;
    if (last)
        text += QStringLiteral("try:%1()\nfinally:\n del %1\n").arg(functionName) + forgetGlobals(QStringLiteral(" ")) +
                QStringLiteral(" if globals().get('__file__')=='<stdin>':del __file__\n");
    else
        text += QStringLiteral("try:%1()\nfinally:del %1\n").arg(functionName);
    return text.toUtf8();
}

QList<QByteArray> linesOf(const QByteArray &output)
{
    // Text that ends in a newline splits into one empty element too many, and so does empty
    // output. Without the removal a program that printed nothing would seem to have printed a
    // line.
    QList<QByteArray> lines = output.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// Ends the transfer, printing "same", when the target holds size bytes of that digest (a
// missing file or no hashlib: it does not).
QString slotQuestion(const QString &target, const RawPrograms::Check &check)
{
    // The size is compared first, so the file is hashed only when its size matches.
    // forgetGlobals() gets two spaces to fall inside the "if s" block, and the return there skips
    // the definitions and calls that follow in the same body.
    return QStringLiteral(" try:s=os.stat(%1)[6]==%2 and %3(%1)==%4\n"
                          " except (OSError,ImportError):s=0\n"
                          " if s:\n"
                          "  print('same')\n")
               .arg(PyLiteral::quoted(target))
               .arg(check.size)
               .arg(hashName, FileUpload::bytesLiteral(check.sha256)) +
           forgetGlobals(QStringLiteral("  ")) + QStringLiteral("  return\n");
}

// Creates (or empties) the temporary file and defines the piece function.
QString definition(const QString &part, Packing packing)
{
    const QString name = PyLiteral::quoted(part);
    // The file is emptied once here and the piece function opens it for appending, so pieces must
    // arrive in order. The global line lets both names outlive this program's function.
    QString text = QStringLiteral(" global %1,%2\n f=open(%3,'wb')\n f.close()\n").arg(putName, bufferName, name);
    switch (packing) {
    case Packing::Plain:
        return text + QStringLiteral(" def %1(b,e):\n"
                                     "  f=open(%2,'ab')\n"
                                     "  try:f.write(b)\n"
                                     "  finally:f.close()\n")
                          .arg(putName, name);
    case Packing::Deflate:
    case Packing::Zlib:
        // Decoded pieces collect in the buffer until a call with e set joins, inflates and appends
        // them. Clearing the buffer before inflating frees the pieces early and leaves the list
        // ready for the next stream.
        text += QStringLiteral(" %1=[]\n"
                               " def %2(s,e):\n"
                               "  import binascii\n"
                               "  %1.append(binascii.a2b_base64(s))\n"
                               "  if not e:return\n"
                               "  z=b''.join(%1)\n"
                               "  %1.clear()\n")
                    .arg(bufferName, putName);
        // DeflateIO is read in steps, so the inflated bytes are never in memory as a whole, unlike
        // in the zlib branch below.
        if (packing == Packing::Deflate)
            return text + QStringLiteral("  import deflate,io\n"
                                         "  f=open(%1,'ab')\n"
                                         "  try:\n"
                                         "   d=deflate.DeflateIO(io.BytesIO(z),deflate.ZLIB)\n"
                                         "   while 1:\n"
                                         "    b=d.read(%2)\n"
                                         "    if not b:break\n"
                                         "    f.write(b)\n"
                                         "  finally:f.close()\n")
                              .arg(name)
                              .arg(RawPrograms::readPieceSize);
        return text + QStringLiteral("  import zlib\n"
                                     "  f=open(%1,'ab')\n"
                                     "  try:f.write(zlib.decompress(z))\n"
                                     "  finally:f.close()\n")
                          .arg(name);
    }
    return text;
}

// Checks the temporary file and renames it onto the target, as RawPrograms::replace().
QString finish(const QString &part, const QString &target, const RawPrograms::Check &check)
{
    const QString from = PyLiteral::quoted(part);
    const QString to = PyLiteral::quoted(target);
    QString body;
    // The measured value is printed before it is compared, so a mismatch reports it too. A
    // mismatch then removes the temporary file and returns, which leaves the target as it was and
    // "stored" unprinted.
    if (check.byHash) {
        body = QStringLiteral(" d=%1(%2)\n"
                              " print('sha256',d)\n"
                              " if d!=%3:\n")
                   .arg(hashName, from, FileUpload::bytesLiteral(check.sha256));
    } else {
        body = QStringLiteral(" k=os.stat(%1)[6]\n"
                              " print('size',k)\n"
                              " if k!=%2:\n")
                   .arg(from)
                   .arg(check.size);
    }
    // os.remove raises for a missing file, hence the look in the listing. os.listdir() gives bare
    // names from the current directory, so the target must be such a name to be found.
    return body + QStringLiteral("  os.remove(%1)\n"
                                 "  return\n"
                                 " if %2 in os.listdir():os.remove(%2)\n"
                                 " os.rename(%1,%2)\n"
                                 " print('stored')\n")
                      .arg(from, to);
}

struct Piece
{
    QString literal;
    bool endsStream = false;
    qint64 stored = 0; // stored bytes complete once this piece is in
};

QList<Piece> plainPieces(const QByteArray &bytes)
{
    // Cut small enough that a literal of escapes only still fits a program.
    constexpr int cut = programLimit / 4;
    QList<Piece> pieces;
    // A group of 7000 bytes gives pieces of 3072, 3072 and 856 bytes, with stored at 3072, 6144
    // and 7000.
    for (int from = 0; from < bytes.size(); from += cut) {
        const QByteArray part = bytes.mid(from, cut);
        pieces << Piece{FileUpload::bytesLiteral(part), false, qint64(from + part.size())};
    }
    // An empty group creates its file too.
    if (pieces.isEmpty())
        pieces << Piece{QStringLiteral("b''"), false, 0};
    return pieces;
}

// Each stream's base64 in pieces of at most programLimit characters (cut at a multiple of
// four, so that each decodes by itself).
QList<Piece> packedPieces(const QByteArray &bytes, Packing packing, int windowBits, qint64 *streamBytes, int *streams)
{
    QList<QByteArray> segments;
    if (packing == Packing::Zlib) {
        for (int from = 0; from < bytes.size(); from += zlibSegment)
            segments << bytes.mid(from, zlibSegment);
    } else {
        // As few streams as the robot's memory holds: halve the segment until each fits.
        int segment = qMax(1, int(bytes.size()));
        // Each round compresses the segments in turn and gives up at the first one over
        // streamLimit. Halving rounds down: 50001 bytes that do not fit whole are tried next as
        // 25000, 25000 and 1. A segment of 4096 bytes or fewer ends the search.
        for (;;) {
            segments.clear();
            bool fits = true;
            for (int from = 0; from < bytes.size() && fits; from += segment) {
                segments << bytes.mid(from, segment);
                fits = ZlibStream::compress(segments.constLast(), windowBits).size() <= streamLimit;
            }
            if (fits || segment <= 4096)
                break;
            segment /= 2;
        }
    }
    // Empty input still needs one stream, so that the file is written through the same path and
    // the returned list is not empty.
    if (segments.isEmpty())
        segments << QByteArray();
    QList<Piece> pieces;
    qint64 stored = 0;
    *streamBytes = 0;
    *streams = int(segments.size());
    for (const QByteArray &segment : segments) {
        const QByteArray stream = ZlibStream::compress(segment, windowBits);
        *streamBytes += stream.size();
        const QByteArray text = stream.toBase64();
        // Four base64 characters hold three bytes, so a full piece carries 9216 bytes of stream. A
        // stream of 24576 bytes has 32768 characters and is cut into 12288, 12288 and 8192.
        constexpr int cut = programLimit / 4 * 4;
        for (int from = 0; from < text.size(); from += cut) {
            // Nothing is inflated before the stream's last piece, so only that piece counts the
            // segment as stored; the earlier ones repeat the total of the streams before.
            const bool last = from + cut >= text.size();
            pieces << Piece{QStringLiteral("b'") + QString::fromLatin1(text.mid(from, cut)) + QLatin1Char('\''), last,
                            last ? stored + segment.size() : stored};
        }
        stored += segment.size();
    }
    return pieces;
}

// The whole transfer in one program, every name its own: the question, the group and the
// check and rename, as compact as the console reads it.
QByteArray singleProgram(const Job &job, Packing packing, const QList<Piece> &pieces, const Plan &plan)
{
    const RawPrograms::Check &check = plan.check;
    QString body = check.byHash ? QStringLiteral(" import os,hashlib\n"
                                                 " def g(n):\n"
                                                 "  h=hashlib.sha256()\n"
                                                 "  with open(n,'rb') as f:\n"
                                                 "   while 1:\n"
                                                 "    b=f.read(%1)\n"
                                                 "    if not b:return h.digest()\n"
                                                 "    h.update(b)\n")
                                      .arg(RawPrograms::readPieceSize)
                                : QStringLiteral(" import os\n");
    body += QStringLiteral(" t=%1;p=%2\n").arg(PyLiteral::quoted(job.target), PyLiteral::quoted(job.part));
    if (check.byHash)
        body += QStringLiteral(" d=%1\n").arg(FileUpload::bytesLiteral(check.sha256));
    // The question uses g and d, which the body holds only when check.byHash is set, so checksSlot
    // relies on it. The return comes before the temporary file is opened.
    if (plan.checksSlot)
        body += QStringLiteral(" try:s=os.stat(t)[6]==%1 and g(t)==d\n"
                               " except OSError:s=0\n"
                               " if s:print('same');return\n")
                    .arg(check.size);
    // The packed cases inflate each piece by itself, which works because planWith() comes here
    // only when each piece ends its stream. The Python with block needs at least one statement,
    // and both piece functions return at least one piece.
    switch (packing) {
    case Packing::Plain:
        body += QStringLiteral(" with open(p,'wb') as f:\n");
        for (const Piece &piece : pieces)
            body += QStringLiteral("  f.write(%1)\n").arg(piece.literal);
        break;
    case Packing::Deflate:
        body += QStringLiteral(" import deflate,io,binascii\n"
                               " with open(p,'wb') as f:\n");
        for (const Piece &piece : pieces)
            body += QStringLiteral("  r=deflate.DeflateIO(io.BytesIO(binascii.a2b_base64(%1)),deflate.ZLIB)\n"
                                   "  while 1:\n"
                                   "   b=r.read(%2)\n"
                                   "   if not b:break\n"
                                   "   f.write(b)\n")
                        .arg(piece.literal)
                        .arg(RawPrograms::readPieceSize);
        break;
    case Packing::Zlib:
        body += QStringLiteral(" import zlib,binascii\n"
                               " with open(p,'wb') as f:\n");
        for (const Piece &piece : pieces)
            body += QStringLiteral("  f.write(zlib.decompress(binascii.a2b_base64(%1)))\n").arg(piece.literal);
        break;
    }
    if (check.byHash)
        body += QStringLiteral(" e=g(p);print('sha256',e)\n"
                               " if e!=d:os.remove(p);return\n");
    else
        body += QStringLiteral(" e=os.stat(p)[6];print('size',e)\n"
                               " if e!=%1:os.remove(p);return\n")
                    .arg(check.size);
    body += QStringLiteral(" if t in os.listdir():os.remove(t)\n"
                           " os.rename(p,t);print('stored')\n");
    return RawPrograms::program(body, true);
}

Plan planWith(const Job &job, Packing packing)
{
    Plan plan;
    plan.packing = packing;
    const Console &console = *job.console;
    plan.check = RawPrograms::checkOf(job.bytes, console.abilities.hashlib);
    plan.checksSlot = job.checkSlot && console.abilities.hashlib;
    QList<Piece> pieces;
    if (packing == Packing::Plain) {
        pieces = plainPieces(job.bytes);
        plan.streamBytes = job.bytes.size();
        plan.streams = 0;
    } else {
        // The probe measures the window of DeflateIO alone, so its result limits the Deflate
        // streams and not those for zlib.decompress.
        const int window = packing == Packing::Zlib ? ZlibStream::largestWindowBits : console.windowBits;
        pieces = packedPieces(job.bytes, packing, window, &plan.streamBytes, &plan.streams);
    }
    // The first program: the digest function (the question and the last check use it),
    // the question, the piece function.
    QString head = QStringLiteral(" import os\n");
    if (plan.check.byHash)
        head += hashDefinition(true);
    if (plan.checksSlot)
        head += slotQuestion(job.target, plan.check);
    // Asked first, the question goes alone unless the group is about as small as the
    // question: an unchanged group then costs one short program.
    qint64 literals = 0;
    for (const Piece &piece : pieces)
        literals += piece.literal.size();
    // With 2000 characters of literals the question can share a program with the group; with 5000
    // it goes alone, and a slot that differs costs at least one program more.
    const bool askAlone = plan.checksSlot && literals > questionCompanion;
    // One stream in one piece (or plain pieces) that fits one program: no names that outlive it.
    bool oneProgram = !askAlone && literals <= programLimit;
    // singleProgram() has no buffer to join pieces, so a packed piece must be a whole stream. When
    // the slot is asked, askAlone has already held the group to 3072 characters; the limit of
    // 12288 decides only without the question.
    for (const Piece &piece : pieces)
        oneProgram = oneProgram && (packing == Packing::Plain || piece.endsStream);
    if (oneProgram) {
        plan.programs << singleProgram(job, packing, pieces, plan);
        plan.carried << job.bytes.size();
        return plan;
    }
    QStringList calls;
    int inProgram = 0;
    qint64 carried = 0;
    // Turns the head and the calls gathered so far into one program and starts the next. The last
    // program imports os itself when its head is empty, because finish() uses it and an import
    // inside an earlier program's function was local to that function.
    const auto close = [&](bool last) {
        if (head.isEmpty() && !last) {
            // Calls only: no names of its own, no function around it.
            plan.programs << (calls.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        } else {
            QString body = head.isEmpty() ? QStringLiteral(" import os\n") : head;
            for (const QString &call : calls)
                body += QLatin1Char(' ') + call + QLatin1Char('\n');
            if (last)
                body += finish(job.part, job.target, plan.check);
            plan.programs << program(body, last);
        }
        // This is a running total, not this program's share: the stored count of the last piece
        // added, or 0 for a question sent alone.
        plan.carried << carried;
        head.clear();
        calls.clear();
        inProgram = 0;
    };
    if (askAlone)
        close(false);
    bool defined = false;
    for (const Piece &piece : pieces) {
        // A full base64 piece is 12291 characters with its b'' and so exceeds the limit by itself.
        // The test on calls gives it a program of its own instead of closing an empty one first.
        // Pieces of 12291, 12291 and 8195 make three programs.
        if (!calls.isEmpty() && inProgram + piece.literal.size() > programLimit)
            close(false);
        if (!defined) {
            head += definition(job.part, packing);
            // Equality means the head was empty, as it is after the question went alone. This
            // program may also be the last, and close() adds the import that finish() needs only
            // to an empty head.
            if (head == definition(job.part, packing))
                head.prepend(QStringLiteral(" import os\n"));
            defined = true;
        }
        calls << QStringLiteral("%1(%2,%3)")
                     .arg(putName, piece.literal, piece.endsStream ? QStringLiteral("1") : QStringLiteral("0"));
        inProgram += int(piece.literal.size());
        carried = piece.stored;
    }
    close(true);
    return plan;
}

qint64 sizeOf(const Plan &plan)
{
    qint64 size = 0;
    for (const QByteArray &text : plan.programs)
        size += text.size();
    return size;
}

std::optional<Console> consoleOf(const QList<QByteArray> &lines)
{
    // Lines after the third are left to the caller, because a probing program may print the slot's
    // answer there; parseProbe() insists on exactly three.
    if (lines.size() < 3)
        return std::nullopt;
    const std::optional<RawPrograms::Abilities> abilities = RawPrograms::parseProbe(lines.at(0) + '\n');
    if (!abilities)
        return std::nullopt;
    static const QByteArray windowPrefix("window:");
    const QByteArray &window = lines.at(1);
    if (!window.startsWith(windowPrefix))
        return std::nullopt;
    bool ok = false;
    const int bits = window.mid(windowPrefix.size()).toInt(&ok);
    // The number must be spelled as the probe prints it: toInt() reads 015 as 15, and the
    // comparison with the number written back refuses it. 0 is allowed outside the range, for a
    // console where no window worked.
    if (!ok || (bits != 0 && (bits < ZlibStream::smallestWindowBits || bits > ZlibStream::largestWindowBits)) ||
        QByteArray::number(bits) != window.mid(windowPrefix.size()))
        return std::nullopt;
    Console console;
    console.abilities = *abilities;
    console.windowBits = bits;
    if (lines.at(2) == "compress:y")
        console.compressing = true;
    else if (lines.at(2) != "compress:n")
        return std::nullopt;
    // An inflater that takes no window cannot inflate anything.
    if (bits == 0)
        console.abilities.deflate = false;
    return console;
}

} // namespace

bool Console::operator==(const Console &other) const
{
    return abilities == other.abilities && windowBits == other.windowBits && compressing == other.compressing;
}

// r gets a module's first letter where the module and its attribute exist, else '-': all five give
// dzbhi, and a console without deflate and zlib gives --bhi. The windows are tried from 15 down to
// 9, and the first that reads without an exception is kept.
QString probeLines()
{
    // k and the byte after it form the zlib header for window v. For 15, k is 7<<4|8 = 120 and
    // 120*256%31 is 30, so the second byte is 1 and the pair divides by 31, as the format demands.
    // The text holds %31, which QString::arg() would take for a place marker, so join it with +
    // and do not pass it through arg().
    return QStringLiteral(
        " r=''\n"
        " for m,a in (('deflate','DeflateIO'),('zlib','decompress'),"
        "('binascii','a2b_base64'),('hashlib','sha256'),('io','BytesIO')):\n"
        "  try:r+=m[0] if hasattr(__import__(m),a) else '-'\n"
        "  except ImportError:r+='-'\n"
        " print('abilities:'+r)\n"
        " w=0\n"
        " c='n'\n"
        " if r[0]=='d' and r[4]=='i':\n"
        "  import deflate,io\n"
        "  for v in range(15,8,-1):\n"
        "   k=v-8<<4|8\n"
        "   try:\n"
        "    deflate.DeflateIO(io.BytesIO(bytes((k,(31-k*256%31)%31))+b'\\x03\\x00\\x00\\x00\\x00\\x01'),"
        "deflate.ZLIB).read(1)\n"
        "    w=v\n"
        "    break\n"
        "   except Exception:pass\n"
        "  try:\n"
        "   deflate.DeflateIO(io.BytesIO(),deflate.ZLIB,9).write(b'a')\n"
        "   c='y'\n"
        "  except Exception:pass\n"
        " print('window:%d'%w)\n"
        " print('compress:'+c)\n");
}

QByteArray probe()
{
    return program(QStringLiteral(" import os\n") + probeLines(), false);
}

std::optional<Console> parseProbe(const QByteArray &output)
{
    const QList<QByteArray> lines = linesOf(output);
    return lines.size() == 3 ? consoleOf(lines) : std::nullopt;
}

QString Plan::summary() const
{
    // Indexed by the value of Packing, so the names must keep the enum's order.
    static const char *const names[] = {"plain", "deflate", "zlib"};
    QString text = QStringLiteral("%1 program(s), %2").arg(programs.size()).arg(QLatin1String(names[int(packing)]));
    if (packing != Packing::Plain)
        text += QStringLiteral(" in %1 stream(s) of %2 bytes").arg(streams).arg(streamBytes);
    text += QStringLiteral(" for %1 stored bytes, %2 bytes of program text").arg(check.size).arg(sizeOf(*this));
    if (checksSlot)
        text += QStringLiteral(", the slot asked first");
    return text;
}

Plan plan(const Job &job)
{
    if (!job.console) {
        Plan plan;
        plan.probes = true;
        // Without the probe's answer the slot is asked only if hashlib turns out to be there.
        plan.check = RawPrograms::checkOf(job.bytes, true);
        plan.checksSlot = job.checkSlot;
        // The digest function stays local here, since the plan made after the probe defines its
        // own. Without hashlib the question ends in its except branch and the program prints
        // nothing after the probe's lines.
        QString body = QStringLiteral(" import os\n") + probeLines();
        if (plan.checksSlot)
            body += hashDefinition(false) + slotQuestion(job.target, plan.check);
        plan.programs << program(body, false);
        plan.carried << 0;
        return plan;
    }
    const RawPrograms::Abilities &abilities = job.console->abilities;
    Plan best = planWith(job, Packing::Plain);
    if (job.compress && abilities.binascii) {
        std::optional<Packing> packed;
        if (abilities.deflate && abilities.io && job.console->windowBits > 0)
            packed = Packing::Deflate;
        else if (abilities.zlib)
            packed = Packing::Zlib;
        // Compressed only where it pays: the inflater's text against the bytes it saves.
        if (packed) {
            // Both plans are built in full because the finished program texts are compared, not
            // the streams alone; on a tie the plain plan stays.
            Plan compressed = planWith(job, *packed);
            if (sizeOf(compressed) < sizeOf(best))
                best = compressed;
        }
    }
    return best;
}

std::optional<Reply> parseReply(const Plan &plan, int index, const QByteArray &output)
{
    QList<QByteArray> lines = linesOf(output);
    Reply reply;
    if (index == 0 && plan.probes) {
        reply.console = consoleOf(lines);
        if (!reply.console)
            return std::nullopt;
        // With the probe's lines gone, the rest reads as for a plan that did not probe.
        lines.remove(0, 3);
    }
    if (index == 0 && plan.checksSlot && !lines.isEmpty() && lines.first() == "same") {
        if (lines.size() != 1)
            return std::nullopt;
        reply.same = true;
        return reply;
    }
    // A probing plan's one program is last by index but carries no check, so it is treated like
    // the programs before the last: apart from "same", a further line voids the reply.
    const bool last = index == plan.programs.size() - 1 && !plan.probes;
    if (!last)
        return lines.isEmpty() ? std::optional<Reply>(reply) : std::nullopt;
    QByteArray rest;
    for (const QByteArray &line : lines)
        rest += line + '\n';
    reply.replaced = RawPrograms::parseReplace(rest, plan.check);
    if (!reply.replaced)
        return std::nullopt;
    return reply;
}

bool reachedCheck(const QByteArray &output)
{
    // print() puts a space between its arguments, hence the space in both prefixes. A check line
    // followed by an error still counts, since the rename may have begun by then.
    for (const QByteArray &line : linesOf(output)) {
        if (line.startsWith("sha256 ") || line.startsWith("size "))
            return true;
    }
    return false;
}

QByteArray discard(const QString &part)
{
    // The file and the names may each be absent, so this can follow a transfer that broke off at
    // any of its programs.
    return program(QStringLiteral(" import os\n if %1 in os.listdir():os.remove(%1)\n").arg(PyLiteral::quoted(part)),
                   true);
}

} // namespace StreamPrograms
