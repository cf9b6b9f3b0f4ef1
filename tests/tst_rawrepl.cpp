// links: core
// The pure parts of transfers in the console's raw REPL: the answers to Ctrl-A and to the
// raw-paste command, raw-paste flow control, the sections of a program's answer, progress
// markers taken out of the bytes, and the programs with the readings of what they print.
// The programs themselves are run by a real Python interpreter where that says more.
#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/console/rawprograms.h"
#include "core/console/zlibstream.h"
#include "core/console/rawrepl.h"

using namespace RawRepl;
using RawPrograms::FetchReading;

// Checks the raw REPL's parsers and generated programs as plain functions and small state
// machines, most of them fed one table row at a time. The stateful readers (MarkerFilter,
// ProgramReply, FetchReading) also get their input cut in two at each possible place, because a
// serial read may end anywhere. The path of a transfer is probe, choice of packing, block writes,
// checked replace and fetch. The last test joins the write, replace and fetch programs into one
// Python script and gives its output to the same parsers.
Q_DECLARE_METATYPE(RawRepl::Entry)
Q_DECLARE_METATYPE(RawRepl::PasteAnswer::Kind)
Q_DECLARE_METATYPE(RawRepl::ProgramReply::Framing)
Q_DECLARE_METATYPE(RawRepl::ProgramReply::State)
Q_DECLARE_METATYPE(RawPrograms::FetchReading::State)

namespace {

// Gives the 32 raw bytes, not hex text: the programs print a digest as a Python bytes literal, and
// the rows build that form from these bytes.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Runs program under python3 (a stand-in for the console: the same language, the modules
// it needs provided by the prelude) in dir; its stdout, or nothing when it failed.
std::optional<QByteArray> runPython(const QByteArray &prelude, const QByteArray &program, const QString &dir)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setWorkingDirectory(dir);
    // With "-" as its argument Python reads the program from standard input, so no script file
    // appears in the working directory beside the files under test.
    process.start(python, {QStringLiteral("-")});
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(prelude + program);
    // Python starts running at the end of its input; with the channel left open it would wait, and
    // the call below would run into its time limit.
    process.closeWriteChannel();
    // An uncaught Python exception gives a non-zero exit code. Its traceback goes to the test log,
    // since the caller sees nothing but a missing result.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s", process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// MicroPython's deflate.DeflateIO over CPython's zlib, as far as the programs use it.
const QByteArray deflatePrelude = R"(
import sys, types, zlib as _z, io as _io
class _DeflateIO:
    def __init__(self, stream, fmt):
        data = stream.read()
        wbits = ((data[0] >> 4) + 8)
        assert (data[0] * 256 + data[1]) % 31 == 0, 'header check'
        self.data = _z.decompressobj(wbits).decompress(data)
        self.at = 0
    def read(self, n):
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece
sys.modules['deflate'] = types.SimpleNamespace(DeflateIO=_DeflateIO, ZLIB=1)
)";

} // namespace

// Qt Test runs a slot once per row of its _data partner. Slots without one cover sequences, such
// as granted windows, or loop over their own cases.
class RawReplTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entry_data();
    void entry();
    void pasteAnswer_data();
    void pasteAnswer();
    void flowGrantsWindows();
    void programReply_data();
    void programReply();
    void programReplyInPieces();
    void markersAreTakenOut_data();
    void markersAreTakenOut();
    void programsHoldNoControlByte();
    void probeReading_data();
    void probeReading();
    void packingFollowsAbilities();
    void blocksCoverTheBytes_data();
    void blocksCoverTheBytes();
    void zlibHeaderNamesTheBlocksWindow();
    void replaceReading_data();
    void replaceReading();
    void fetchReading_data();
    void fetchReading();
    void programsRunInPython();
};

// Rows for the answer to Ctrl-A, judged on the bytes received so far. Waiting means that more
// bytes may still decide it, so a partial prompt must not end the attempt.
void RawReplTest::entry_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<RawRepl::Entry>("entry");
    QTest::newRow("nothing yet") << QByteArray() << Entry::Waiting;
    QTest::newRow("half the prompt") << QByteArray("\r\nraw REPL; CTRL-B") << Entry::Waiting;
    QTest::newRow("raw prompt") << QByteArray("\r\nraw REPL; CTRL-B to exit\r\n>") << Entry::Entered;
    // The prompt counts without the line end before it, as a console already in raw mode may print
    // it that way.
    QTest::newRow("again, in raw mode") << QByteArray("raw REPL; CTRL-B to exit\r\n>") << Entry::Entered;
    // The console put the byte into its input line instead of acting on it, so it has no raw mode
    // to enter.
    QTest::newRow("echoed into the line") << QByteArray("\x01") << Entry::Refused;
    // A friendly prompt can be left over from before Ctrl-A, so it is no refusal yet.
    QTest::newRow("a friendly prompt only") << QByteArray("\r\n>>> ") << Entry::Waiting;
}

void RawReplTest::entry()
{
    QFETCH(QByteArray, received);
    QFETCH(RawRepl::Entry, entry);
    QCOMPARE(entryOf(received), entry);
}

// Rows for the answer to the raw-paste command: R, then 1 and a two-byte window, or R and 0
// followed by the raw prompt. The length says how many bytes belong to the answer; what follows is
// left for the flow control.
void RawReplTest::pasteAnswer_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<RawRepl::PasteAnswer::Kind>("kind");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("length");
    QTest::newRow("nothing") << QByteArray() << PasteAnswer::Waiting << 0 << 0;
    QTest::newRow("R only") << QByteArray("R") << PasteAnswer::Waiting << 0 << 0;
    // The size is passed where the bytes may hold a zero, as a plain C string would end there.
    QTest::newRow("window half there") << QByteArray("R\x01\x80", 3) << PasteAnswer::Waiting << 0 << 0;
    // 0x80 0x00 is 128. Five bytes came but the length is 4: the last 0x01 is already a grant and
    // must not be swallowed.
    QTest::newRow("128") << QByteArray("R\x01\x80\x00\x01", 5) << PasteAnswer::Accepted << 128 << 4;
    // The low byte comes first: 0x00 0x02 is 2 * 256 = 512. Read the other way round it would be
    // 2.
    QTest::newRow("little-endian") << QByteArray("R\x01\x00\x02", 4) << PasteAnswer::Accepted << 512 << 4;
    // The form is right, but with a window of 0 the sender could not send a byte, so the answer is
    // unusable.
    QTest::newRow("zero window") << QByteArray("R\x01\x00\x00", 4) << PasteAnswer::Garbled << 0 << 4;
    // The refusal is complete only with the raw prompt's > behind it. Until then a program sent
    // the ordinary way would be too early.
    QTest::newRow("refused, prompt to come") << QByteArray("R\x00", 2) << PasteAnswer::Waiting << 0 << 0;
    QTest::newRow("refused") << QByteArray("R\x00>", 3) << PasteAnswer::Refused << 0 << 3;
    QTest::newRow("refused, something else") << QByteArray("R\x00x", 3) << PasteAnswer::Garbled << 0 << 3;
    // The first byte already rules out an answer, and length 0 leaves the text unconsumed.
    QTest::newRow("not R") << QByteArray("raw REPL") << PasteAnswer::Garbled << 0 << 0;
    QTest::newRow("unknown second byte") << QByteArray("R\x02") << PasteAnswer::Garbled << 0 << 0;
}

void RawReplTest::pasteAnswer()
{
    QFETCH(QByteArray, received);
    QFETCH(RawRepl::PasteAnswer::Kind, kind);
    QFETCH(int, window);
    QFETCH(int, length);
    const PasteAnswer answer = pasteAnswerOf(received);
    QCOMPARE(answer.kind, kind);
    QCOMPARE(answer.window, window);
    QCOMPARE(answer.length, length);
}

// Follows one sender's budget: a grant adds a window, sent bytes reduce it. Starting from 128, one
// grant gives 256, and sending 200 and then 56 uses it up.
void RawReplTest::flowGrantsWindows()
{
    PasteFlow flow(128);
    // The window bytes grant one window, the 0x01 after them another.
    QCOMPARE(flow.allowance(), 128);
    flow.take(QByteArray("\x01"));
    QCOMPARE(flow.allowance(), 256);
    flow.sent(200);
    QCOMPARE(flow.allowance(), 56);
    flow.sent(56);
    QCOMPARE(flow.allowance(), 0);
    // A progress marker among the grants is no flow control.
    flow.take(QByteArray("$$>3<$$\r\n\x01"));
    QCOMPARE(flow.allowance(), 128);
    QVERIFY(!flow.endedEarly());
    // The 0x04 asks the sender to stop, and it outweighs the grant before it: the budget drops to
    // 0 although 256 would have been left.
    flow.take(QByteArray("\x01\x04"));
    QVERIFY(flow.endedEarly());
    QCOMPARE(flow.allowance(), 0);
}

// Rows for a program's answer: output, 0x04, error text, 0x04 and the prompt's >. The framing says
// what comes before the output: OK in raw mode, grants and an acknowledging 0x04 after a paste,
// and nothing when the console itself ended the paste.
void RawReplTest::programReply_data()
{
    QTest::addColumn<RawRepl::ProgramReply::Framing>("framing");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<RawRepl::ProgramReply::State>("state");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");
    using F = ProgramReply::Framing;
    using S = ProgramReply::State;
    const QByteArray trace("Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
                           "ZeroDivisionError: divide by zero\r\n");
    QTest::newRow("raw, output") << F::Raw << QByteArray("OK30\r\n\x04\x04>") << S::Done << QByteArray("30\r\n")
                                 << QByteArray();
    QTest::newRow("raw, nothing") << F::Raw << QByteArray("OK\x04\x04>") << S::Done << QByteArray() << QByteArray();
    QTest::newRow("raw, error") << F::Raw << "OK\x04" + trace + "\x04>" << S::Done << QByteArray() << trace;
    QTest::newRow("raw, no OK") << F::Raw << QByteArray("Ox\x04\x04>") << S::Garbled << QByteArray() << QByteArray();
    // The output is complete and readable, but without the > the console is not ready for the next
    // program, so the state stays Reading.
    QTest::newRow("raw, prompt to come") << F::Raw << QByteArray("OK1\r\n\x04\x04") << S::Reading << QByteArray("1\r\n")
                                         << QByteArray();
    // The literal is split because a hex escape takes as many hex digits as follow: "\x04123"
    // would be a single character.
    QTest::newRow("paste, output") << F::Paste
                                   << QByteArray("\x04"
                                                 "123\r\n\x04\x04>")
                                   << S::Done << QByteArray("123\r\n") << QByteArray();
    // Grants still under way when the paste ended come before the acknowledgement and must not
    // reach the output.
    QTest::newRow("paste, grants first") << F::Paste << QByteArray("\x01\x01\x04\x04\x04>") << S::Done << QByteArray()
                                         << QByteArray();
    QTest::newRow("paste, stray byte first")
        << F::Paste << QByteArray("x\x04\x04\x04>") << S::Garbled << QByteArray() << QByteArray();
    // No acknowledgement comes here, so the first 0x04 closes an empty output and the traceback is
    // the error. Read as an ordinary paste, the same bytes would put the traceback into the
    // output.
    QTest::newRow("paste ended by the console")
        << F::PasteEnded << "\x04" + trace + "\x04>" << S::Done << QByteArray() << trace;
    QTest::newRow("paste, interrupted") << F::Paste << QByteArray("\x04\x04KeyboardInterrupt: \r\n\x04>") << S::Done
                                        << QByteArray() << QByteArray("KeyboardInterrupt: \r\n");
    QTest::newRow("no raw prompt at the end")
        << F::Paste << QByteArray("\x04\x04\x04x") << S::Garbled << QByteArray() << QByteArray();
}

void RawReplTest::programReply()
{
    QFETCH(RawRepl::ProgramReply::Framing, framing);
    QFETCH(QByteArray, received);
    QFETCH(RawRepl::ProgramReply::State, state);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    ProgramReply reply(framing);
    QCOMPARE(reply.take(received), state);
    // A garbled answer has no agreed output or error, so these are compared for the other states
    // alone.
    if (state != ProgramReply::State::Garbled) {
        QCOMPARE(reply.output(), output);
        QCOMPARE(reply.error(), error);
    }
}

// Cuts a whole answer at each place, both ends included. The first state is not checked, since it
// may be Done already; the second take must report Done even when it brings no bytes.
void RawReplTest::programReplyInPieces()
{
    const QByteArray whole("OKsize 3\r\nb'abc'\r\n\x04\x04>");
    for (int cut = 0; cut <= whole.size(); ++cut) {
        ProgramReply reply(ProgramReply::Framing::Raw);
        reply.take(whole.left(cut));
        QCOMPARE(reply.take(whole.mid(cut)), ProgramReply::State::Done);
        QCOMPARE(reply.output(), QByteArray("size 3\r\nb'abc'\r\n"));
    }
}

// Rows for the marker filter. A marker goes together with the line end behind it, otherwise an
// empty line would be left among the data lines; everything that merely resembles a marker has to
// pass unchanged.
void RawReplTest::markersAreTakenOut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("none") << QByteArray("OK\x04\x04>") << QByteArray("OK\x04\x04>");
    QTest::newRow("a marker and its line end")
        << QByteArray("size 3\r\n$$>2<$$\r\nb'a'\r\n") << QByteArray("size 3\r\nb'a'\r\n");
    // A bare line feed counts as the marker's line end too, and the control bytes on both sides
    // stay.
    QTest::newRow("end marker") << QByteArray("\x01$$>end<$$\n\x01") << QByteArray("\x01\x01");
    QTest::newRow("dollars that are no marker") << QByteArray("b'$$x $ $$'") << QByteArray("b'$$x $ $$'");
    // The start is right but no end follows the digits, so the held bytes must be given back and
    // not lost.
    QTest::newRow("marker without its end") << QByteArray("$$>12 and more\r\n") << QByteArray("$$>12 and more\r\n");
    // A body of 33 characters is past what a marker may have. The limit keeps the filter from
    // holding back data without end.
    QTest::newRow("body too long") << "$$>" + QByteArray(33, '1') + "<$$"
                                   << "$$>" + QByteArray(33, '1') + "<$$";
    QTest::newRow("marker last") << QByteArray("\x04$$>1<$$") << QByteArray("\x04");
}

void RawReplTest::markersAreTakenOut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kept);
    // Whole, and cut at every place: the filter holds a marker back until it is whole.
    for (int cut = 0; cut <= bytes.size(); ++cut) {
        // A new filter for each cut, as held bytes from the round before would spoil the next.
        MarkerFilter filter;
        QByteArray out = filter.take(bytes.left(cut));
        out += filter.take(bytes.mid(cut));
        // What may be a marker's start or its line end is held until more comes.
        out += filter.take(QByteArray("."));
        // The dot can neither begin a marker nor be a line end, so it releases whatever was held.
        // It arrives after the kept bytes, hence the added dot.
        QCOMPARE(out, kept + '.');
    }
}

// In the raw REPL some bytes are commands, such as 0x04, which ends the program. A file name or
// content that carried one unescaped would cut the program short, so each kind of program is built
// from awkward input and scanned.
void RawReplTest::programsHoldNoControlByte()
{
    // Both quotes, a backslash, two control characters and a line feed: each needs escaping in a
    // Python literal or would break the program's lines.
    const QString name = QStringLiteral("it's \\ \"odd\"\x01\x04\n.rob");
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every += char(b);
    const RawPrograms::Check check = RawPrograms::checkOf(every, true);
    const QList<QByteArray> programs{
        RawPrograms::probe(),
        RawPrograms::writeBlock(name, every, true, RawPrograms::Packing::Plain),
        RawPrograms::writeBlock(name, every, false, RawPrograms::Packing::Deflate),
        RawPrograms::writeBlock(name, every, false, RawPrograms::Packing::Zlib),
        RawPrograms::replace(name, name + QStringLiteral("2"), check),
        RawPrograms::replace(name, name, RawPrograms::checkOf(every, false)),
        RawPrograms::discard(name),
        RawPrograms::fetch(name, true),
    };
    for (const QByteArray &program : programs) {
        for (const char c : program) {
            const auto byte = quint8(c);
            // Line feeds separate the program's lines; apart from them, printable ASCII from 0x20
            // to 0x7e is allowed. The unsigned copy matters, as bytes from 0x80 up could be
            // negative as char.
            QVERIFY2(byte == '\n' || (byte >= 0x20 && byte < 0x7f), program.constData());
        }
        QVERIFY(program.startsWith("def _strider_xfer():\n"));
        // The work runs inside a function whose name is deleted in the finally part, so an error
        // on the way leaves no name behind in the console either.
        QVERIFY(program.contains("try:_strider_xfer()\nfinally:"));
        QVERIFY(program.contains("del _strider_xfer\n"));
    }
}

// Rows for the probe's one line: five fixed places for d, z, b, h and i, with a dash for what is
// lacking.
void RawReplTest::probeReading_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("has"); // the letters of what it has
    QTest::newRow("everything") << QByteArray("abilities:dzbhi\r\n") << true << "dzbhi";
    QTest::newRow("nothing") << QByteArray("abilities:-----\r\n") << true << "";
    // A bare line feed ends the line as well as a carriage return and line feed do.
    QTest::newRow("old firmware") << QByteArray("abilities:-zb-i\n") << true << "zbi";
    // The letters are right but two have changed places. Place and letter must agree, so the line
    // is refused instead of being read as a set of letters.
    QTest::newRow("letter out of place") << QByteArray("abilities:zdbhi\r\n") << false << "";
    QTest::newRow("too short") << QByteArray("abilities:dzbh\r\n") << false << "";
    QTest::newRow("more lines") << QByteArray("abilities:dzbhi\r\nx\r\n") << false << "";
    QTest::newRow("something else") << QByteArray("dzbhi\r\n") << false << "";
}

void RawReplTest::probeReading()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, read);
    QFETCH(QString, has);
    const std::optional<RawPrograms::Abilities> abilities = RawPrograms::parseProbe(output);
    QCOMPARE(abilities.has_value(), read);
    // A refused line holds no abilities to compare, and the check above has already settled that
    // this was expected.
    if (!abilities)
        return;
    QCOMPARE(abilities->deflate, has.contains(QLatin1Char('d')));
    QCOMPARE(abilities->zlib, has.contains(QLatin1Char('z')));
    QCOMPARE(abilities->binascii, has.contains(QLatin1Char('b')));
    QCOMPARE(abilities->hashlib, has.contains(QLatin1Char('h')));
    QCOMPARE(abilities->io, has.contains(QLatin1Char('i')));
}

// Deflate comes first, then Zlib, then Plain. Taking away one ability at a time shows which
// packing depends on it.
void RawReplTest::packingFollowsAbilities()
{
    using RawPrograms::Packing;
    RawPrograms::Abilities all;
    all.deflate = all.zlib = all.binascii = all.hashlib = all.io = true;
    QCOMPARE(RawPrograms::packingFor(all, true), Packing::Deflate);
    // With false as the second argument the data goes plain even if the console could unpack it.
    QCOMPARE(RawPrograms::packingFor(all, false), Packing::Plain);
    RawPrograms::Abilities old = all;
    old.deflate = false;
    QCOMPARE(RawPrograms::packingFor(old, true), Packing::Zlib);
    RawPrograms::Abilities noIo = all;
    noIo.io = false;
    // Deflate also needs io, so its lack leads to Zlib, not straight to Plain.
    QCOMPARE(RawPrograms::packingFor(noIo, true), Packing::Zlib);
    RawPrograms::Abilities noBase64 = all;
    noBase64.binascii = false;
    // Both compressed packings need binascii; without it neither unpacker is of use.
    QCOMPARE(RawPrograms::packingFor(noBase64, true), Packing::Plain);
    QCOMPARE(RawPrograms::packingFor(RawPrograms::Abilities(), true), Packing::Plain);
}

void RawReplTest::blocksCoverTheBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    // An empty document still gives one block, an empty one, so there is a write to create the
    // file with.
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("one byte") << 1 << 1;
    QTest::newRow("one block") << RawPrograms::blockSize << 1;
    QTest::newRow("one more") << RawPrograms::blockSize + 1 << 2;
    // Ten full blocks and a half one: the rest gets its own block, 11 together.
    QTest::newRow("ten and a half") << RawPrograms::blockSize * 10 + RawPrograms::blockSize / 2 << 11;
}

void RawReplTest::blocksCoverTheBytes()
{
    QFETCH(int, size);
    QFETCH(int, count);
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char('a' + i % 26);
    const QList<QByteArray> blocks = RawPrograms::blocks(bytes);
    QCOMPARE(blocks.size(), count);
    QByteArray joined;
    for (const QByteArray &block : blocks) {
        QVERIFY(block.size() <= RawPrograms::blockSize);
        joined += block;
    }
    QCOMPARE(joined, bytes);
}

// The stream's header must name the smallest window, from 8 bits up, that holds the block: 256
// bytes fit 8 bits, 257 need 9. The reading side reserves memory by this number, so a larger one
// than needed costs the console memory.
void RawReplTest::zlibHeaderNamesTheBlocksWindow()
{
    const struct
    {
        int size;
        int windowBits;
    } cases[] = {{0, 8}, {1, 8}, {256, 8}, {257, 9}, {1000, 10}, {4096, 12}};
    for (const auto &c : cases) {
        QByteArray block;
        for (int i = 0; i < c.size; ++i)
            block += char((i * 7919) % 251);
        const QByteArray stream = RawPrograms::zlibStream(block);
        // Read unsigned, as the shifts and sums below would go wrong with a negative char.
        const int cmf = quint8(stream.at(0));
        QCOMPARE(cmf & 0x0f, 8);
        // The high four bits hold the window bits less 8. For 257 bytes they are 1, so the first
        // byte is 0x18 and 1 + 8 = 9.
        QCOMPARE((cmf >> 4) + 8, c.windowBits);
        // The two header bytes, read as one big-endian number, must divide by 31. Changing the
        // window bits therefore means computing the second byte anew: 0x18 * 256 = 6144 leaves 6,
        // so that byte must leave 25.
        QCOMPARE((cmf * 256 + quint8(stream.at(1))) % 31, 0);
        // qUncompress takes the length first, then the stream: the same bytes come back.
        QByteArray framed(4, '\0');
        framed[0] = char((c.size >> 24) & 0xff);
        framed[1] = char((c.size >> 16) & 0xff);
        framed[2] = char((c.size >> 8) & 0xff);
        framed[3] = char(c.size & 0xff);
        QCOMPARE(qUncompress(framed + stream), block);
    }
}

// Rows for the replace program's answer: a digest or size line, then "stored" if the file was
// renamed. An answer that was read but did not match differs from one that could not be read.
void RawReplTest::replaceReading_data()
{
    QTest::addColumn<bool>("byHash");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<bool>("stored");
    const QByteArray digest = sha256("group");
    // As MicroPython prints bytes: printable ASCII as itself, the rest escaped.
    QByteArray literal("b'");
    // Builds the literal the way the robot would print it, so the reader has to handle plain
    // characters, escaped quotes and backslashes, and hex escapes in one digest.
    for (const char c : digest) {
        const auto byte = quint8(c);
        if (byte == '\\' || byte == '\'')
            literal += '\\' + QByteArray(1, c);
        else if (byte >= 0x20 && byte < 0x7f)
            literal += c;
        else
            literal += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    literal += '\'';
    QTest::newRow("stored") << true << "sha256 " + literal + "\r\nstored\r\n" << true << true << true;
    // A well-formed answer about another file: it is read, but neither matched nor stored.
    QTest::newRow("other digest") << true << QByteArray("sha256 b'x'\r\n") << true << false << false;
    // Contradicts itself, as the program renames after a match alone, so it counts as unreadable.
    QTest::newRow("stored without a match")
        << true << QByteArray("sha256 b'x'\r\nstored\r\n") << false << false << false;
    QTest::newRow("cut") << true << QByteArray("sha256 b'\\x") << false << false << false;
    // The check is made from "group", which has 5 bytes.
    QTest::newRow("by size, stored") << false << QByteArray("size 5\r\nstored\r\n") << true << true << true;
    QTest::newRow("by size, short") << false << QByteArray("size 4\r\n") << true << false << false;
    QTest::newRow("by size, a word more")
        << false << QByteArray("size 5\r\nstored\r\nx\r\n") << false << false << false;
    QTest::newRow("nothing") << false << QByteArray() << false << false << false;
}

void RawReplTest::replaceReading()
{
    QFETCH(bool, byHash);
    QFETCH(QByteArray, output);
    QFETCH(bool, read);
    QFETCH(bool, matched);
    QFETCH(bool, stored);
    const std::optional<RawPrograms::Replaced> replaced =
        RawPrograms::parseReplace(output, RawPrograms::checkOf("group", byHash));
    QCOMPARE(replaced.has_value(), read);
    if (replaced) {
        QCOMPARE(replaced->matched, matched);
        QCOMPARE(replaced->stored, stored);
    }
}

// Rows for the fetch program's answer: the size, the data as plain or compressed literals, and a
// digest line when checked by hash. Any disagreement between them makes the reading Broken,
// without a partial result.
void RawReplTest::fetchReading_data()
{
    QTest::addColumn<bool>("byHash");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<RawPrograms::FetchReading::State>("state");
    QTest::addColumn<QByteArray>("bytes");
    using S = FetchReading::State;
    // Twelve bytes with both quotes, a backslash and carriage returns; the two literals below
    // carry 8 and 4 of them.
    const QByteArray content("{\r'a': \"\\\"}\r");
    const QByteArray lines("size 12\r\nb'{\\r\\'a\\': \"'\r\nb'\\\\\"}\\r'\r\n");
    QByteArray digest("sha256 b'");
    for (const char c : sha256(content))
        digest += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
    digest += "'\r\n";
    QTest::newRow("by hash") << true << lines + digest << S::Done << content;
    QTest::newRow("by size") << false << lines << S::Done << content;
    QTest::newRow("missing") << true << QByteArray("missing\r\n") << S::Missing << QByteArray();
    // No data line at all is correct for size 0; the digest of no bytes must still agree.
    QTest::newRow("empty file") << true << "size 0\r\n" + QByteArray("sha256 b'") + [] {
        QByteArray escaped;
        for (const char c : sha256(QByteArray()))
            escaped += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
        return escaped;
    }() + "'\r\n" << S::Done << QByteArray();
    QTest::newRow("digest of other bytes") << true << lines + "sha256 b'x'\r\n" << S::Broken << QByteArray();
    // The bytes match the size, but a check by hash was asked for, so a missing digest must not
    // pass as a success.
    QTest::newRow("no digest") << true << lines << S::Broken << QByteArray();
    QTest::newRow("fewer bytes than the size")
        << false << QByteArray("size 13\r\nb'abc'\r\n") << S::Broken << QByteArray();
    QTest::newRow("more bytes than the size")
        << false << QByteArray("size 2\r\nb'abc'\r\n") << S::Broken << QByteArray();
    QTest::newRow("a stray line") << false << QByteArray("size 3\r\nb'abc'\r\n.\r\n") << S::Broken << QByteArray();
    QTest::newRow("cut line") << false << QByteArray("size 3\r\nb'abc") << S::Broken << QByteArray();
    QTest::newRow("missing, then more") << false << QByteArray("missing\r\nsize 3\r\n") << S::Broken << QByteArray();

    // Compressed by the robot: the stream in base64 pieces, "z b'...'" a line.
    const QByteArray stream = ZlibStream::compress(content, 9);
    const QByteArray base64 = stream.toBase64();
    // The cut falls after 8 base64 characters, a multiple of 4, so each line decodes by itself,
    // the first to 6 bytes.
    const QByteArray packed = "size 12\r\nz b'" + base64.left(8) + "'\r\nz b'" + base64.mid(8) + "'\r\n";
    QTest::newRow("compressed, by hash") << true << packed + digest << S::Done << content;
    QTest::newRow("compressed, by size") << false << packed << S::Done << content;
    QTest::newRow("compressed, digest of other bytes") << true << packed + "sha256 b'x'\r\n"
                                                       << S::Broken << QByteArray();
    QByteArray corrupt = stream;
    // Flips one bit in the last byte, which belongs to the checksum behind the compressed data.
    // The content would inflate correctly, so the checksum alone can reveal the change.
    corrupt[corrupt.size() - 1] = char(corrupt.at(corrupt.size() - 1) ^ 1);
    QTest::newRow("compressed, checksum wrong") << false << "size 12\r\nz b'" + corrupt.toBase64() + "'\r\n"
                                                << S::Broken << QByteArray();
    // The checksum takes the last 4 bytes, so taking off 3 leaves it incomplete and the stream
    // must count as unfinished.
    QTest::newRow("compressed, cut short")
        << false << "size 12\r\nz b'" + stream.left(stream.size() - 3).toBase64() + "'\r\n"
        << S::Broken << QByteArray();
    // The stream inflates to 12 bytes where 11 were announced: the size bounds the inflated data,
    // not the compressed.
    QTest::newRow("compressed, inflating to more than the size") << false << "size 11\r\nz b'" + base64 + "'\r\n"
                                                                 << S::Broken << QByteArray();
    QTest::newRow("compressed, not base64")
        << false << QByteArray("size 12\r\nz b'@@@@'\r\n") << S::Broken << QByteArray();
    // One answer keeps to one kind of line; joining both would produce bytes the file does not
    // hold.
    QTest::newRow("plain and compressed mixed") << false << "size 12\r\nb'{'\r\nz b'" + base64 + "'\r\n"
                                                << S::Broken << QByteArray();
}

void RawReplTest::fetchReading()
{
    QFETCH(bool, byHash);
    QFETCH(QByteArray, output);
    QFETCH(RawPrograms::FetchReading::State, state);
    QFETCH(QByteArray, bytes);
    // Whole and in two parts cut anywhere: lines split between reads are read whole.
    for (int cut = 0; cut <= output.size(); ++cut) {
        FetchReading reading(byHash);
        reading.take(output.left(cut));
        reading.take(output.mid(cut));
        // The verdict comes from finish, once both parts are in: a missing digest or an unfinished
        // line can be told only when nothing more will come.
        QCOMPARE(reading.finish(), state);
        if (state == FetchReading::State::Done)
            QCOMPARE(reading.bytes(), bytes);
    }
}

void RawReplTest::programsRunInPython()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Skipped here because runPython returns nothing without an interpreter, which the checks
    // below would count as a failure.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    // Several blocks of every byte value, written by each packing, checked and renamed,
    // then read back: the robot's side of a transfer, program by program.
    QByteArray bytes;
    // 131 is odd, so any 256 bytes in a row hold each byte value once. The extra 100 bytes make
    // the last block a short one.
    for (int i = 0; i < RawPrograms::blockSize * 2 + 100; ++i)
        bytes += char((i * 131) % 256);
    // The apostrophe and the space show that names are quoted properly inside the programs.
    const QString part = QStringLiteral("it's 3.rob.part");
    const QString target = QStringLiteral("it's 3.rob");
    // The directory stays the same between rounds, so from the second packing on the target exists
    // already and the replacement is tried on an existing file.
    for (const RawPrograms::Packing packing :
         {RawPrograms::Packing::Plain, RawPrograms::Packing::Deflate, RawPrograms::Packing::Zlib}) {
        QByteArray script;
        const QList<QByteArray> blocks = RawPrograms::blocks(bytes);
        // Only the first block starts the file; with the flag set again a later block would drop
        // what was written before.
        for (int i = 0; i < blocks.size(); ++i)
            script += RawPrograms::writeBlock(part, blocks.at(i), i == 0, packing);
        const RawPrograms::Check check = RawPrograms::checkOf(bytes, true);
        script += RawPrograms::replace(part, target, check);
        script += RawPrograms::fetch(target, true);
        script += "print('globals', sorted(k for k in globals() if not k.startswith('__')))\n";
        // The prelude's unpacker asserts the header check and takes its window from the first
        // byte, so a wrong header from the packing would make the script fail.
        const std::optional<QByteArray> output = runPython(deflatePrelude, script, dir.path());
        QVERIFY(output.has_value());
        // The replace's two lines, then the fetch's, then the globals: none of the programs'.
        const int fetchStarts = output->indexOf("size ");
        // The replace checks by hash and prints no size line, so the first "size " belongs to the
        // fetch. A position of 0 would mean that the replace printed nothing.
        QVERIFY(fetchStarts > 0);
        const std::optional<RawPrograms::Replaced> replaced =
            RawPrograms::parseReplace(output->left(fetchStarts), check);
        QVERIFY(replaced && replaced->matched && replaced->stored);
        const int globalsStart = output->indexOf("globals ");
        FetchReading reading(true);
        reading.take(output->mid(fetchStarts, globalsStart - fetchStarts));
        QCOMPARE(reading.finish(), FetchReading::State::Done);
        QCOMPARE(reading.bytes(), bytes);
        // These five names come from the prelude itself; one more would mean that a program left a
        // function, module or variable behind.
        QCOMPARE(output->mid(globalsStart).trimmed(),
                 QByteArray("globals ['_DeflateIO', '_io', '_z', 'sys', 'types']"));
    }
    // A temporary file that is not the document is removed, and the target stays.
    QByteArray script = RawPrograms::writeBlock(part, "others", true, RawPrograms::Packing::Plain);
    // "others" has 6 bytes and "group" 5, so the check by size fails: the program prints the size
    // without "stored" and removes the part.
    script += RawPrograms::replace(part, target, RawPrograms::checkOf("group", false));
    script += RawPrograms::fetch(part, false);
    const std::optional<QByteArray> output = runPython(QByteArray(), script, dir.path());
    QVERIFY(output.has_value());
    // "size 6" is the replace's whole answer, and "missing" is the fetch finding the part gone.
    QCOMPARE(*output, QByteArray("size 6\nmissing\n"));
}

// Starts without a GUI application, so the test needs no display; the process and file classes it
// uses do not depend on one.
QTEST_GUILESS_MAIN(RawReplTest)
#include "tst_rawrepl.moc"
