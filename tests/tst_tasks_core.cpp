// links: core
#include <QJsonArray>
#include <QJsonDocument>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <climits>

#include "core/document/actiondocument.h"
#include "core/console/fileupload.h"
#include "core/console/progressmarker.h"
#include "core/console/pyliteral.h"
#include "core/console/robotfiles.h"
#include "core/console/strictutf8.h"

// Checks the text a program types at a robot's Python console and the text it reads back. On the
// way out a document is cut into pieces, turned into bytes and written as Python statements; on
// the way in, printed listings, sizes, bytes literals and progress markers are parsed. Fixed
// tables pin the exact spelling, while other tests hand literals to a real python3 process through
// the runPython helpers, so quoting is judged by the language itself. The tests share no state and
// may run alone, but those that need the interpreter fail where none is found.
Q_DECLARE_METATYPE(ProgressMarker::Kind)
Q_DECLARE_METATYPE(RobotFiles::Removal)
using Listing = QList<QPair<QString, qint64>>;
// The alias is needed here: the macro takes one argument, and the comma inside QPair<QString,
// qint64> would split the type in two. The registration lets the type be a column of a test table.
Q_DECLARE_METATYPE(Listing)

namespace {

// The frames are default ones, so the lengths and the text expected further down depend on the
// default values of ActionInfo as well as on the writer's layout. A changed default shows up as a
// wrong length in chunkCounts.
QString documentOf(int frames)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i)
        list << ActionInfo();
    return ActionDocument::write(list);
}

// Holds the NUL byte first, so the result must be handled by its size and not as a C string.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

// Runs the script under a real Python interpreter with the lines (UTF-8) on its input; the
// script prints one value per line in hex. The values, or the interpreter's complaint in *error.
QList<QByteArray> runPython(const QString &script, const QStringList &lines, QString *error)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *error = QStringLiteral("python3 not found");
        return {};
    }
    QProcess process;
    // The script travels as an argument of -c, which leaves standard input free for the data.
    process.start(python, {QStringLiteral("-c"), script});
    if (!process.waitForStarted()) {
        *error = process.errorString();
        return {};
    }
    for (const QString &line : lines)
        process.write(line.toUtf8() + '\n');
    // The scripts read their input to its end before they print. Without closing the channel they
    // would wait for more until the 30 second limit ran out. Data still buffered is written before
    // the channel closes.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    // One line per value, an empty value included; the last line end leaves an empty piece.
    QList<QByteArray> printed = process.readAllStandardOutput().split('\n');
    // The scripts end each value with a line end, so "6162\n\n" splits into "6162", "" and "": the
    // second piece is a real empty value and the third is dropped. Output with nothing in it still
    // splits into one empty piece, so there is one to remove.
    printed.removeLast();
    QList<QByteArray> values;
    // Hex keeps values that contain line ends or NUL bytes on one line each, so the split above
    // cannot cut through a value.
    for (const QByteArray &line : printed)
        values << QByteArray::fromHex(line);
    return values;
}

// Runs a Python program with input on stdin; its stdout, or the interpreter's complaint
// in *error.
QByteArray runPython(const QString &program, const QByteArray &input, QString *error)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *error = QStringLiteral("python3 not found");
        return {};
    }
    QProcess process;
    process.start(python, {QStringLiteral("-c"), program});
    if (!process.waitForStarted()) {
        *error = process.errorString();
        return {};
    }
    // The input goes in as it stands, with no line end added, and the output comes back undecoded.
    // A caller that sends lines must end the last one too, since the line-based scripts drop what
    // follows the final line end.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

// File names that test the quoting both ways: quotes, backslashes, control characters,
// line ends, the interrupt character, text beyond ASCII and beyond the basic plane.
QStringList awkwardNames()
{
    // The last name closes a single-quoted literal and its call and then starts lines of its own,
    // so a quoting mistake turns it into code. It holds a single quote but no double quote, while
    // other entries hold both or neither, to reach each choice of quote.
    QStringList names{QStringLiteral("1.rob"),
                      QStringLiteral("my group.rob"),
                      QStringLiteral("it's.rob"),
                      QStringLiteral("say \"hi\".rob"),
                      QStringLiteral("both ' and \".rob"),
                      QStringLiteral("back\\slash\\.rob"),
                      QStringLiteral("line\r\nend\n.rob"),
                      QStringLiteral("tab\t.rob"),
                      QString(QChar(0x03)) + QStringLiteral("stop.rob"),
                      QStringLiteral("del\x7f.rob"),
                      QStringLiteral("caf\u00e9 \u4e2d\u6587.rob"),
                      QStringLiteral("\U0001F600.rob"),
                      QStringLiteral("')\nimport os\n#.rob")};
    QString controls;
    // Starts at 1, so NUL is not among these names; openStatementTypesTheNameAsItIs covers it
    // separately.
    for (int c = 1; c < 0x20; ++c)
        controls += QChar(c);
    names << controls + QStringLiteral(".rob");
    return names;
}

// Each literal evaluated by Python: the bytes it denotes.
QList<QByteArray> evaluateInPython(const QStringList &literals, QString *error)
{
    // literal_eval accepts literals and runs no code, so a badly quoted input raises an error
    // instead of doing something. The assertion also catches a literal that lost its b prefix and
    // became a str. The [:-1] drops the empty piece behind the last line end.
    return runPython(QStringLiteral("import ast, sys\n"
                                    "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                    "    v = ast.literal_eval(line)\n"
                                    "    assert isinstance(v, bytes), line\n"
                                    "    print(v.hex())\n"),
                     literals, error);
}

// Each statement parsed by Python, which must find exactly fp = open(<text>, 'w'): the
// text's UTF-8 bytes.
QList<QByteArray> namesOpenedInPython(const QStringList &statements, QString *error)
{
    // Parsing does not execute, so no file is opened and code smuggled in through a name stays
    // inert; it would show up as a second statement and fail the length check. The input is
    // decoded as UTF-8 explicitly, independent of the locale. It is split at LF alone because
    // splitlines() would also break at characters such as U+0085 and U+2028, which occur in the
    // names.
    return runPython(QStringLiteral("import ast, sys\n"
                                    "for line in sys.stdin.buffer.read().decode('utf-8').split('\\n')[:-1]:\n"
                                    "    body = ast.parse(line).body\n"
                                    "    assert len(body) == 1 and isinstance(body[0], ast.Assign), line\n"
                                    "    assert [t.id for t in body[0].targets] == ['fp'], line\n"
                                    "    call = body[0].value\n"
                                    "    assert isinstance(call, ast.Call) and call.func.id == 'open', line\n"
                                    "    assert len(call.args) == 2 and not call.keywords, line\n"
                                    "    assert call.args[1].value == 'w', line\n"
                                    "    assert isinstance(call.args[0].value, str), line\n"
                                    "    print(call.args[0].value.encode('utf-8').hex())\n"),
                     statements, error);
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot with the suffix _data
// first, to fill the table for its partner. The partner then runs once per row, and the names in
// its QFETCH lines must match the column names and types of that table.
class TasksCoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chunkCounts_data();
    void chunkCounts();
    void firstStatementOfOneFrame();
    void noRawLineEndInStatements();
    void lineEnds_data();
    void lineEnds();
    void literalRules_data();
    void literalRules();
    void pythonReadsEveryByteBack();
    void openStatementTypesTheNameAsItIs();
    void markers_data();
    void markers();
    void everyMarkerOfARead_data();
    void everyMarkerOfARead();
    void storedListing_data();
    void storedListing();
    void listingAsPythonPrintsIt();
    void slotOfFile_data();
    void slotOfFile();
    void quotedNamesReadBackByPython();
    void namesBeyondAsciiAreEscaped_data();
    void namesBeyondAsciiAreEscaped();
    void bytesAsPythonPrintsThem();
    void bytesLiteralRejects_data();
    void bytesLiteralRejects();
    void consoleOutput_data();
    void consoleOutput();
    void removal_data();
    void removal();
    void sizes_data();
    void sizes();
    void storedBytesToDocument_data();
    void storedBytesToDocument();
    void strictUtf8_data();
    void strictUtf8();
    void byteCountIsWhatLands_data();
    void byteCountIsWhatLands();
    void fileStatements();
};

void TasksCoreTest::chunkCounts_data()
{
    // With pieces of 128 characters, 289 characters make 128 + 128 + 33, hence three pieces. Each
    // further frame adds 264 characters: 553 leaves 41 in the fifth piece and 817 leaves 49 in the
    // seventh. A -1 turns off the check of that column, so the row without frames pins just the
    // count of one piece.
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("lastChunk");
    QTest::newRow("one frame") << 1 << 289 << 3 << 33;
    QTest::newRow("two frames") << 2 << 553 << 5 << 553 - 4 * 128;
    QTest::newRow("three frames") << 3 << 817 << 7 << 817 - 6 * 128;
    QTest::newRow("no frame") << 0 << -1 << 1 << -1;
}

void TasksCoreTest::chunkCounts()
{
    QFETCH(int, frames);
    QFETCH(int, length);
    QFETCH(int, chunks);
    QFETCH(int, lastChunk);

    const QString document = documentOf(frames);
    if (length >= 0)
        QCOMPARE(document.size(), length);
    const QStringList pieces = FileUpload::chunks(document);
    QCOMPARE(pieces.size(), chunks);
    // The bound i + 1 < size leaves out the last piece, which may be shorter, and is also correct
    // for an empty list, where size - 1 might tempt a reader into an unsigned or negative limit.
    for (int i = 0; i + 1 < pieces.size(); ++i)
        QCOMPARE(pieces.at(i).size(), FileUpload::chunkSize);
    if (lastChunk >= 0)
        QCOMPARE(pieces.last().size(), lastChunk);
    // Pieces are cut from the text as it is; line ends are converted later, piece by piece, so
    // joining them must give the document back unchanged.
    QCOMPARE(pieces.join(QString()), document);
}

void TasksCoreTest::firstStatementOfOneFrame()
{
    const QStringList pieces = FileUpload::chunks(documentOf(1));
    const QString first = FileUpload::writeStatement(pieces.at(0));
    // The cut falls by character count and not by line, so the piece ends in the middle of an
    // indentation. The line ends of the document already appear as \r here, because the bytes are
    // converted before they are quoted.
    QCOMPARE(first,
             QStringLiteral("fp.write(b'{\\r    \"Actions\": [\\r        {\\r            \"Duration\": 1000,"
                            "\\r            \"Servos\": [\\r                1500,\\r                1500,\\r ')"));
    // The 128 characters contain seven line ends, which take two characters each when escaped: 128
    // + 7 = 135. The wrapping fp.write(b' and ') adds 11 + 2, which gives 148.
    QCOMPARE(first.size(), 148);
    QVERIFY(FileUpload::writeStatement(pieces.at(2)).endsWith(QStringLiteral("\\r    ]\\r}')")));
    QCOMPARE(FileUpload::openStatement(QStringLiteral("7.rob")), QStringLiteral("fp = open('7.rob','w')"));
}

void TasksCoreTest::noRawLineEndInStatements()
{
    // A raw line end would make the console run the statement half typed. Three frames give seven
    // pieces, so cuts at several different places in the layout are covered.
    for (const QString &piece : FileUpload::chunks(documentOf(3))) {
        const QString statement = FileUpload::writeStatement(piece);
        QVERIFY2(!statement.contains(QLatin1Char('\r')) && !statement.contains(QLatin1Char('\n')),
                 qPrintable(statement));
    }
}

void TasksCoreTest::lineEnds_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QByteArray>("bytes");
    // The bytes written use CR alone as the line end. CR LF must count as one line end, or
    // "a\r\nb" would land with an empty line in between.
    QTest::newRow("LF") << "a\nb\n" << QByteArray("a\rb\r");
    QTest::newRow("CR LF is one CR") << "a\r\nb" << QByteArray("a\rb");
    QTest::newRow("lone CR stays") << "a\rb" << QByteArray("a\rb");
    // Just the order CR LF is a pair. Here the LF becomes a CR and the CR that follows stays,
    // which makes two.
    QTest::newRow("LF CR") << "\n\r" << QByteArray("\r\r");
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("\u00e9") << QByteArray("\xc3\xa9");
}

void TasksCoreTest::lineEnds()
{
    QFETCH(QString, chunk);
    QFETCH(QByteArray, bytes);
    QCOMPARE(FileUpload::chunkBytes(chunk), bytes);
}

void TasksCoreTest::literalRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("literal");
    // The spelling follows Python's own repr of bytes: single quotes by default, double quotes
    // when the bytes hold a single quote and no double one, and an escaped single quote when both
    // occur.
    QTest::newRow("empty") << QByteArray() << "b''";
    QTest::newRow("plain") << QByteArray("ab 1~") << "b'ab 1~'";
    QTest::newRow("double quote plainly") << QByteArray("say \"hi\"") << "b'say \"hi\"'";
    QTest::newRow("single quote only") << QByteArray("it's") << "b\"it's\"";
    QTest::newRow("both quotes") << QByteArray("'\"") << "b'\\'\"'";
    QTest::newRow("backslash") << QByteArray("a\\b") << "b'a\\\\b'";
    QTest::newRow("tab LF CR") << QByteArray("\t\n\r") << "b'\\t\\n\\r'";
    // The length is given because the text starts with a NUL, at which the constructor for C
    // strings would stop and give no bytes.
    QTest::newRow("controls and high bytes") << QByteArray("\x00\x1f\x7f\x80\xff", 5) << "b'\\x00\\x1f\\x7f\\x80\\xff'";
}

void TasksCoreTest::literalRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, literal);
    QCOMPARE(FileUpload::bytesLiteral(bytes), literal);
}

void TasksCoreTest::pythonReadsEveryByteBack()
{
    QList<QByteArray> inputs;
    // Three inputs per byte value put it into each way of quoting, 768 inputs in all. The pairs
    // matter as well: a backslash followed by a quote must not escape the quote that closes the
    // literal.
    for (int b = 0; b < 256; ++b) {
        inputs << QByteArray(1, char(b));         // single-quoted (or double for ')
        inputs << QByteArray(1, char(b)) + '\'';  // double-quoted unless b is "
        inputs << QByteArray(1, char(b)) + "'\""; // both quotes: single-quoted
    }
    inputs << allBytes() << allBytes() + "'" << QByteArray("\\'") << QByteArray("\\\"'");

    QStringList literals;
    for (const QByteArray &bytes : inputs)
        literals << FileUpload::bytesLiteral(bytes);
    // Index 1 is the NUL byte with a single quote and index 2 the same with both quotes. These two
    // checks make sure the loop really reaches both delimiters, which the comparison of values
    // alone would not show.
    QVERIFY(literals.at(1).startsWith(QStringLiteral("b\"")));
    QVERIFY(literals.at(2).startsWith(QStringLiteral("b'")));

    QString error;
    const QList<QByteArray> values = evaluateInPython(literals, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The sizes are compared first because at(i) below needs an entry for each input.
    QCOMPARE(values.size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
        QVERIFY2(values.at(i) == inputs.at(i), qPrintable(literals.at(i)));
}

void TasksCoreTest::openStatementTypesTheNameAsItIs()
{
    // Python accepts a blank after the comma or none; the exact text is pinned without one. The
    // second case has a single quote and a backslash, so the delimiter becomes a double quote and
    // the backslash is doubled.
    QCOMPARE(FileUpload::openStatement(QStringLiteral("12.rob")), QStringLiteral("fp = open('12.rob','w')"));
    QCOMPARE(FileUpload::openStatement(QStringLiteral("it's\\.rob")),
             QStringLiteral("fp = open(\"it's\\\\.rob\",'w')"));

    // Names that would end the literal or the line if typed as they stand.
    const QStringList names{
        QStringLiteral("7.rob"),
        QStringLiteral("it's.rob"),
        QStringLiteral("say \"hi\".rob"),
        QStringLiteral("a\\b.rob"),
        QStringLiteral("ends in a backslash\\"),
        QStringLiteral("x.rob','w')\nimport os\nos.remove('main.py')#"),
        QStringLiteral("x.rob\rprint(1)"),
        QStringLiteral("x.rob\r\n"),
        QString::fromLatin1("\t\x01\x1b\x1f\x7f", 5),
        QString(QChar(0)) + QStringLiteral("nul"),
        QStringLiteral("\u0085\u00a0\u2028\u2029"),
        QStringLiteral("动作.rob"),
        QString(),
    };
    QStringList statements;
    for (const QString &name : names) {
        const QString statement = FileUpload::openStatement(name);
        // The helper sends one statement per line, so a raw line end would break its input into
        // more lines than there are names, just as it would break the line typed at the console.
        QVERIFY2(!statement.contains(QLatin1Char('\r')) && !statement.contains(QLatin1Char('\n')),
                 qPrintable(statement));
        statements << statement;
    }
    QString error;
    // The NUL in one of the names has to be escaped by the quoting: Python refuses to parse source
    // text that contains a raw one.
    const QList<QByteArray> opened = namesOpenedInPython(statements, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // One value per name is expected, the empty name included; it comes back as an empty line of
    // hex and compares equal to the empty UTF-8 text.
    QCOMPARE(opened.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(opened.at(i) == names.at(i).toUtf8(), qPrintable(statements.at(i)));
}

void TasksCoreTest::markers_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<ProgressMarker::Kind>("kind");
    QTest::addColumn<int>("row");
    // Frames are counted from 1 in the output and from 0 in the table, so the row is the number
    // less one.
    QTest::newRow("frame 1") << "$$>1<$$\r\n" << ProgressMarker::Frame << 0;
    QTest::newRow("among other output") << ">>> run\r\n$$>4<$$\r\n>>> " << ProgressMarker::Frame << 3;
    QTest::newRow("two markers: the first counts") << "$$>2<$$\r\n$$>3<$$\r\n" << ProgressMarker::Frame << 1;
    // The row column is compared for frames alone; the -1 given with the end and with text that is
    // no marker is not looked at.
    QTest::newRow("end") << "$$>end<$$" << ProgressMarker::End << -1;
    QTest::newRow("frame then end") << "$$>3<$$$$>end<$$" << ProgressMarker::Frame << 2;
    // A marker split between two reads is found in neither half by this function. A caller that
    // wants it must join the text before parsing.
    QTest::newRow("opening half of a split marker") << "xx$$>" << ProgressMarker::None << -1;
    QTest::newRow("closing half of a split marker") << "3<$$\r\n" << ProgressMarker::None << -1;
    // A closing mark ahead of the first opening one makes this single-marker parser give up,
    // although a whole marker follows. The parser for all markers, tested further down, skips the
    // stray mark and goes on.
    QTest::newRow("closing before opening") << "<$$ $$>5<$$" << ProgressMarker::None << -1;
    QTest::newRow("overlapping $$>$$") << "$$>$$" << ProgressMarker::None << -1;
    QTest::newRow("blanks around the number") << "$$> 7 \t<$$" << ProgressMarker::Frame << 6;
    QTest::newRow("signed") << "$$>+2<$$" << ProgressMarker::Frame << 1;
    // Zero and negative numbers are still frame markers, but they belong to no row. The kind stays
    // Frame and the row is -1, so a caller has to check the row before using it as an index.
    QTest::newRow("zero") << "$$>0<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("negative") << "$$>-3<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("beyond any table") << "$$>1000<$$" << ProgressMarker::Frame << 999;
    QTest::newRow("too large for a row") << "$$>99999999999999999999<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("empty") << "$$><$$" << ProgressMarker::None << -1;
    QTest::newRow("not a number") << "$$>abc<$$" << ProgressMarker::None << -1;
    // Blanks are tolerated around a number but not around the word end, which must match exactly.
    QTest::newRow("end with blanks is no end") << "$$> end <$$" << ProgressMarker::None << -1;
    QTest::newRow("blank inside") << "$$>1 2<$$" << ProgressMarker::None << -1;
    QTest::newRow("nothing") << "" << ProgressMarker::None << -1;
    // The number itself must fit an int. 2147483647 gives row 2147483646, while 2147483648 is
    // refused although the row less one would just fit.
    QTest::newRow("largest row") << "$$>2147483647<$$" << ProgressMarker::Frame << INT_MAX - 1;
    QTest::newRow("one past the largest row") << "$$>2147483648<$$" << ProgressMarker::Frame << -1;
    // Subtracting one from this number would overflow 64 bits, so it has to be recognised as out
    // of range before the row is worked out. The smallest int below has the same trap in 32 bits.
    QTest::newRow("smallest 64-bit number") << "$$>-9223372036854775808<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("largest 64-bit number") << "$$>9223372036854775807<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("smallest int") << "$$>-2147483648<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("negative zero") << "$$>-0<$$" << ProgressMarker::Frame << -1;
    // The value decides and not the count of digits: these 25 digits are the number 5 and give row
    // 4, while the 20 nines above are too large.
    QTest::newRow("leading zeros") << "$$>0000000000000000000000005<$$" << ProgressMarker::Frame << 4;
    QTest::newRow("sign alone") << "$$>-<$$" << ProgressMarker::None << -1;
    // The escape takes exactly four hex digits, so this is the character U+2212 followed by an
    // ordinary 3. Digits and signs count in their ASCII form alone, as the next row shows for
    // U+FF13.
    QTest::newRow("minus sign character") << QStringLiteral("$$>\u22123<$$") << ProgressMarker::None << -1;
    QTest::newRow("fullwidth digit") << QStringLiteral("$$>\uff13<$$") << ProgressMarker::None << -1;
}

void TasksCoreTest::markers()
{
    QFETCH(QString, read);
    QFETCH(ProgressMarker::Kind, kind);
    QFETCH(int, row);
    const ProgressMarker marker = parseProgressMarker(read);
    QCOMPARE(marker.kind, kind);
    if (kind == ProgressMarker::Frame)
        QCOMPARE(marker.row, row);
}

void TasksCoreTest::everyMarkerOfARead_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("markers"); // "3" a frame row, "E" the end, "-" a row of no frame
    QTest::newRow("none") << QStringLiteral("qzbot.action_run('x')\r\n>>> ") << QString();
    QTest::newRow("one") << QStringLiteral("$$>2<$$\r\n") << QStringLiteral("1");
    QTest::newRow("three short frames and the end")
        << QStringLiteral("$$>1<$$\r\n$$>2<$$\r\n$$>3<$$\r\n$$>end<$$\r\n") << QStringLiteral("0 1 2 E");
    // The marker with a word that is no number is left out of the list, while the one for frame 0
    // stays in with a negative row. That is why the result has two entries for three pairs of
    // marks.
    QTest::newRow("noise between") << QStringLiteral("x$$>1<$$ y $$>oops<$$ $$>0<$$z") << QStringLiteral("0 -");
    QTest::newRow("close before open is no marker") << QStringLiteral("<$$ 5 $$>6<$$") << QStringLiteral("5");
    // The unclosed marker at the end yields no entry, and the complete one before it is still
    // reported.
    QTest::newRow("unclosed last") << QStringLiteral("$$>1<$$$$>2") << QStringLiteral("0");
}

void TasksCoreTest::everyMarkerOfARead()
{
    QFETCH(QString, read);
    QFETCH(QString, markers);
    QStringList seen;
    for (const ProgressMarker &marker : parseProgressMarkers(read)) {
        // The end is told apart by its kind before the row is looked at, since its row carries no
        // meaning. Entries of another kind than End are shown by their row.
        if (marker.kind == ProgressMarker::End)
            seen << QStringLiteral("E");
        else
            seen << (marker.row < 0 ? QStringLiteral("-") : QString::number(marker.row));
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), markers);
}

void TasksCoreTest::storedListing_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Listing>("files");
    // The two helpers keep the columns consistent: a readable output comes with its expected
    // files, an unreadable one with an empty list that storedListing does not compare.
    const auto row = [](const char *name, const QString &output, const Listing &files) {
        QTest::newRow(name) << output << true << files;
    };
    const auto bad = [](const char *name, const QString &output) {
        QTest::newRow(name) << output << false << Listing();
    };
    row("nothing stored", QStringLiteral("[]"), {});
    row("one slot", QStringLiteral("[('1.rob', 523)]"), {{"1.rob", 523}});
    row("slots, online file and a leftover",
        QStringLiteral("[('1.rob', 523), ('runonline.rob', 0), ('7.rob.part', 12)]"),
        {{"1.rob", 523}, {"runonline.rob", 0}, {"7.rob.part", 12}});
    row("name with a blank", QStringLiteral("[('my group.rob', 5)]"), {{"my group.rob", 5}});
    row("name with a single quote", QStringLiteral("[(\"it's.rob\", 5)]"), {{"it's.rob", 5}});
    // After the C++ escapes are resolved, the console text reads a\\b\t\'.rob; after the Python
    // ones, it is a, a backslash, b, a tab, a quote and .rob.
    row("escapes", QStringLiteral("[('a\\\\b\\t\\'.rob', 1)]"), {{"a\\b\t'.rob", 1}});
    row("text beyond ASCII as itself", QStringLiteral("[('caf\u00e9.rob', 3)]"), {{"caf\u00e9.rob", 3}});
    row("text beyond ASCII escaped", QStringLiteral("[('caf\\xe9\\u4e2d\\U0001f600.rob', 3)]"),
        {{QStringLiteral("caf\u00e9\u4e2d\U0001F600.rob"), 3}});
    // The largest signed 64-bit number is still a size. One more, among the refused rows below,
    // must be rejected and not wrap to a negative value.
    row("large size", QStringLiteral("[('1.rob', 9223372036854775807)]"), {{"1.rob", 9223372036854775807LL}});
    // Empty output is a failure, whereas [] means a robot that stores nothing. Mixing the two up
    // would show a failed listing as an empty robot.
    bad("empty", QString());
    bad("a traceback", QStringLiteral("Traceback (most recent call last):\r\nNameError: name 'os' isn't defined"));
    // One damaged entry or a missing bracket rejects the whole listing, so a reply cut off on the
    // line cannot pass for a shorter list of files.
    bad("cut short", QStringLiteral("[('1.rob', 523)"));
    bad("cut inside a name", QStringLiteral("[('1.ro"));
    bad("negative size", QStringLiteral("[('1.rob', -1)]"));
    bad("size too large", QStringLiteral("[('1.rob', 9223372036854775808)]"));
    bad("fractional size", QStringLiteral("[('1.rob', 5.0)]"));
    // The parser takes the spelling Python prints, with one blank after each comma, and not
    // everything Python would read.
    bad("no blank after the comma", QStringLiteral("[('1.rob',523)]"));
    bad("no comma between entries", QStringLiteral("[('1.rob', 1) ('2.rob', 2)]"));
    bad("something after the list", QStringLiteral("[('1.rob', 523)]x"));
    bad("something before the list", QStringLiteral("x[('1.rob', 523)]"));
    bad("a number for a name", QStringLiteral("[(1, 2)]"));
    bad("a bare name", QStringLiteral("[(1.rob, 2)]"));
    bad("raw line end in a name", QStringLiteral("[('a\nb.rob', 1)]"));
    bad("unknown escape", QStringLiteral("[('a\\qb.rob', 1)]"));
    bad("short hex escape", QStringLiteral("[('a\\x4.rob', 1)]"));
    // A lone surrogate is not valid text, so it becomes U+FFFD instead of failing the listing: one
    // odd name must not hide the other files.
    row("escaped surrogate: a name that is not UTF-8", QStringLiteral("[('a\\udc80.rob', 1), ('3.rob', 5)]"),
        {{QStringLiteral("a\uFFFD.rob"), 1}, {"3.rob", 5}});
    // The replacement character stays part of the name. Were it dropped, the first file would read
    // 3.rob and be confused with the real one behind it.
    row("bytes that were not UTF-8, decoded leniently", QStringLiteral("[('\uFFFD3.rob', 1), ('3.rob', 5)]"),
        {{QStringLiteral("\uFFFD3.rob"), 1}, {"3.rob", 5}});
    row("C1 control printed raw", QStringLiteral("[('a\u0085.rob', 2)]"), {{QStringLiteral("a\u0085.rob"), 2}});
    bad("blank inside the brackets", QStringLiteral("[ ]"));
    bad("plain listing", QStringLiteral("['1.rob']"));
}

void TasksCoreTest::storedListing()
{
    QFETCH(QString, output);
    QFETCH(bool, ok);
    QFETCH(Listing, files);
    // The optional separates a listing that could not be read from one that was read and is empty.
    const std::optional<QList<RobotFiles::StoredFile>> parsed = RobotFiles::parseListing(output);
    QCOMPARE(parsed.has_value(), ok);
    if (!ok)
        return;
    Listing got;
    for (const RobotFiles::StoredFile &file : *parsed)
        got.append({file.name, file.size});
    QCOMPARE(got, files);
}

void TasksCoreTest::listingAsPythonPrintsIt()
{
    // The interpreter prints the list of the awkward names (read as JSON), as the console
    // prints the listing statement's result.
    const QStringList names = awkwardNames();
    QJsonArray array;
    for (const QString &name : names)
        array.append(name);
    QString error;
    // JSON carries names with line ends and control characters to the interpreter intact. The
    // result is written as UTF-8 bytes through the buffer, so the locale has no say in it. The
    // size of entry i is 10 * i, so a size attached to the wrong name is noticed.
    const QByteArray printed =
        runPython(QStringLiteral("import json, sys\n"
                                 "names = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                                 "sys.stdout.buffer.write(repr([(n, 10 * i) for i, n in enumerate(names)])"
                                 ".encode('utf-8'))\n"),
                  QJsonDocument(array).toJson(QJsonDocument::Compact), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const std::optional<QList<RobotFiles::StoredFile>> parsed = RobotFiles::parseListing(QString::fromUtf8(printed));
    QVERIFY2(parsed.has_value(), printed.constData());
    QCOMPARE(parsed->size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(parsed->at(i).name, names.at(i));
        QCOMPARE(parsed->at(i).size, qint64(10 * i));
    }
}

void TasksCoreTest::slotOfFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slot");
    // Slots run from 1 to 255, and 0 means that the file belongs to no slot.
    QTest::newRow("first") << "1.rob" << 1;
    QTest::newRow("last") << "255.rob" << 255;
    QTest::newRow("middle") << "42.rob" << 42;
    QTest::newRow("beyond the last") << "256.rob" << 0;
    QTest::newRow("zero") << "0.rob" << 0;
    // A slot has exactly one file name. If 07.rob counted as slot 7, it and 7.rob would claim the
    // same slot, so leading zeros, signs and blanks are refused.
    QTest::newRow("leading zero") << "07.rob" << 0;
    QTest::newRow("sign") << "+7.rob" << 0;
    QTest::newRow("blank") << " 7.rob" << 0;
    // The whole name has to match and not just its beginning, or the unfinished part file would
    // appear as the finished slot 7.
    QTest::newRow("leftover of a download") << "7.rob.part" << 0;
    QTest::newRow("online file") << "runonline.rob" << 0;
    QTest::newRow("upper case") << "7.ROB" << 0;
    QTest::newRow("no number") << ".rob" << 0;
    // U+0663 is a digit to Unicode-aware checks such as QChar::isDigit, but a slot number takes
    // ASCII digits.
    QTest::newRow("digits of another script") << QStringLiteral("\u0663.rob") << 0;
    QTest::newRow("long number") << "0000001.rob" << 0;
}

void TasksCoreTest::slotOfFile()
{
    QFETCH(QString, name);
    QFETCH(int, slot);
    QCOMPARE(RobotFiles::slotOfFile(name), slot);
}

void TasksCoreTest::quotedNamesReadBackByPython()
{
    const QStringList names = awkwardNames();
    QByteArray input;
    for (const QString &name : names) {
        const QString literal = PyLiteral::quoted(name);
        // Typed on one line: no line end and no interrupt may stand in it raw, and nothing
        // beyond ASCII, which the console's line editor would drop.
        QVERIFY(!literal.contains(QLatin1Char('\r')) && !literal.contains(QLatin1Char('\n')));
        // The interrupt character sent raw would break off the typed line instead of becoming part
        // of the name.
        QVERIFY(!literal.contains(QChar(0x03)));
        for (const QChar c : literal)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(literal));
        input += literal.toUtf8() + '\n';
    }
    QString error;
    const QByteArray values =
        runPython(QStringLiteral("import ast, json, sys\n"
                                 "lines = sys.stdin.buffer.read().decode('utf-8').split('\\n')[:-1]\n"
                                 "print(json.dumps([ast.literal_eval(l) for l in lines]))\n"),
                  input, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray read = QJsonDocument::fromJson(values).array();
    QCOMPARE(read.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(read.at(i).toString(), names.at(i));
}

void TasksCoreTest::namesBeyondAsciiAreEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("literal");
    // Typed raw, 日本3.rob reached the console as 3.rob.
    QTest::newRow("CJK") << QStringLiteral("\u65e5\u672c3.rob") << QStringLiteral("'\\u65e5\\u672c3.rob'");
    QTest::newRow("Latin-1") << QStringLiteral("caf\u00e9.rob") << QStringLiteral("'caf\\xe9.rob'");
    QTest::newRow("C1 control") << QStringLiteral("a\u0085.rob") << QStringLiteral("'a\\x85.rob'");
    QTest::newRow("beyond the BMP") << QStringLiteral("\U0001F600.rob") << QStringLiteral("'\\U0001f600.rob'");
    QTest::newRow("plain") << QStringLiteral("3.rob") << QStringLiteral("'3.rob'");
}

void TasksCoreTest::namesBeyondAsciiAreEscaped()
{
    QFETCH(QString, name);
    QFETCH(QString, literal);
    QCOMPARE(PyLiteral::quoted(name), literal);
    // The removal goes through the same quoting. A name typed differently here would miss the file
    // or hit another one.
    QCOMPARE(RobotFiles::removeStatement(name), QStringLiteral("os.remove(%1)").arg(literal));
}

void TasksCoreTest::bytesAsPythonPrintsThem()
{
    QList<QByteArray> inputs;
    for (int b = 0; b < 256; ++b) {
        inputs << QByteArray(1, char(b));
        inputs << QByteArray(1, char(b)) + '\'';
        inputs << QByteArray(1, char(b)) + "'\"";
    }
    inputs << allBytes() << QByteArray() << QByteArray("{\r    \"Actions\": [\r") << QByteArray("caf\xc3\xa9\r\n");
    QByteArray input;
    // Hex with a line end per input lets bytes of any value through the line-based script; the
    // empty input is simply an empty line.
    for (const QByteArray &bytes : inputs)
        input += bytes.toHex() + '\n';
    QString error;
    const QByteArray printed = runPython(QStringLiteral("import sys\n"
                                                        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                                        "    print(repr(bytes.fromhex(line)))\n"),
                                         input, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QByteArray> lines = printed.split('\n');
    // The split leaves one empty piece behind the last line end, hence the one more than the
    // inputs.
    QCOMPARE(lines.size(), inputs.size() + 1);
    for (int i = 0; i < inputs.size(); ++i) {
        const QString literal = QString::fromLatin1(lines.at(i));
        const std::optional<QByteArray> parsed = PyLiteral::parseBytes(literal);
        QVERIFY2(parsed.has_value(), qPrintable(literal));
        QCOMPARE(*parsed, inputs.at(i));
        // What this program types reads back the same way.
        QCOMPARE(PyLiteral::parseBytes(FileUpload::bytesLiteral(inputs.at(i))).value_or("-"), inputs.at(i));
    }
}

void TasksCoreTest::bytesLiteralRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("a str") << "'abc'";
    // A literal without its closing quote means the reply was cut short. Accepting it would pass
    // off part of a file as the whole.
    QTest::newRow("unterminated") << "b'abc";
    QTest::newRow("mixed quotes") << "b'abc\"";
    QTest::newRow("trailing text") << "b'a' ";
    // Python joins adjacent literals into one, but it never prints a value that way, so this
    // parser refuses them.
    QTest::newRow("two literals") << "b'a'b'b'";
    QTest::newRow("u escape") << "b'\\u0041'";
    QTest::newRow("text beyond ASCII") << QStringLiteral("b'\u00e9'");
    QTest::newRow("short hex escape") << "b'\\x4'";
    QTest::newRow("unknown escape") << "b'\\a'";
    // The backslash escapes the quote behind it, so the literal has no end.
    QTest::newRow("lone backslash") << "b'\\'";
    QTest::newRow("raw line end") << "b'a\r\nb'";
    // Python prints a tab as \t, so a raw one did not come from a printed bytes value.
    QTest::newRow("raw tab") << "b'a\tb'";
}

void TasksCoreTest::bytesLiteralRejects()
{
    QFETCH(QString, text);
    QVERIFY(!PyLiteral::parseBytes(text).has_value());
}

void TasksCoreTest::consoleOutput_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("output");
    // The output is what stands between the line echoing the statement and the next prompt,
    // without the last line end. From the reply in the first row that leaves 523.
    const QString stat = QStringLiteral("os.stat('1.rob')[6]");
    QTest::newRow("with prompt") << "os.stat('1.rob')[6]\r\n523\r\n>>> " << stat << true << "523";
    QTest::newRow("without prompt") << "os.stat('1.rob')[6]\r\n523\r\n" << stat << true << "523";
    // A statement that prints nothing is found with empty output, which differs from a reply in
    // which the echo is missing.
    QTest::newRow("nothing printed") << "fp.close()\r\n>>> "
                                     << "fp.close()" << true << "";
    // Text ahead of the echo belongs to earlier statements and is skipped, so an old traceback is
    // not blamed on this one.
    QTest::newRow("earlier output before the echo")
        << "Traceback\r\n>>> \r\n>>> os.stat('1.rob')[6]\r\n523\r\n>>> " << stat << true << "523";
    QTest::newRow("lines of a traceback")
        << "os.remove('1.rob')\r\nTraceback (most recent call last):\r\nOSError: 2\r\n>>> "
        << "os.remove('1.rob')" << true << "Traceback (most recent call last):\r\nOSError: 2";
    // Without the echo a number in the reply cannot be tied to the statement, so it is not taken
    // as its result.
    QTest::newRow("no echo") << "523\r\n>>> " << stat << false << "";
    QTest::newRow("echo cut short") << "os.stat('1.rob')" << stat << false << "";
    // The interrupt character does not appear in the reply, so the output counts from the first
    // line end. That leaves a prompt, a line end and a prompt; taking off the last prompt and the
    // line end before it gives the expected ">>> ".
    QTest::newRow("interrupt") << "\r\n>>> \r\n>>> " << QString(QChar(0x03)) << true << ">>> ";
}

void TasksCoreTest::consoleOutput()
{
    QFETCH(QString, reply);
    QFETCH(QString, statement);
    QFETCH(bool, found);
    QFETCH(QString, output);
    const std::optional<QString> result = RobotFiles::outputOf(reply, statement);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, output);
}

void TasksCoreTest::removal_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<RobotFiles::Removal>("removal");
    const QString head = QStringLiteral("os.remove('7.rob')\r\n");
    const QString trace =
        QStringLiteral("Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n");
    // Success is silence after the echo: os.remove prints nothing when it works, so the reply
    // holds the echo and perhaps a prompt.
    QTest::newRow("removed") << head + ">>> " << RobotFiles::Removal::Removed;
    QTest::newRow("removed, no prompt") << head << RobotFiles::Removal::Removed;
    // Error 2 is ENOENT, no such file. It is kept apart from other failures because the file is
    // then gone either way. The next row has the same error printed as a bare number.
    QTest::newRow("missing") << head + trace + "OSError: [Errno 2] ENOENT\r\n>>> " << RobotFiles::Removal::Missing;
    QTest::newRow("missing, bare number") << head + trace + "OSError: 2\r\n>>> " << RobotFiles::Removal::Missing;
    QTest::newRow("refused") << head + trace + "OSError: [Errno 13] EACCES\r\n>>> " << RobotFiles::Removal::Failed;
    QTest::newRow("os unknown") << head + trace + "NameError: name 'os' isn't defined\r\n>>> "
                                << RobotFiles::Removal::Failed;
    // Output that is neither silence nor a proper traceback is treated as a failure, even if it
    // contains the error number of a missing file.
    QTest::newRow("error text without a traceback") << head + "OSError: 2\r\n>>> " << RobotFiles::Removal::Failed;
    // Silence counts as success only after the echo. Without it nothing shows that the robot
    // received the statement.
    QTest::newRow("no echo") << QStringLiteral(">>> ") << RobotFiles::Removal::Failed;
    QTest::newRow("nothing") << QString() << RobotFiles::Removal::Failed;
}

void TasksCoreTest::removal()
{
    QFETCH(QString, reply);
    QFETCH(RobotFiles::Removal, removal);
    // The statement must be spelled exactly as in the echo at the head of each reply; a change in
    // the quoting of names would turn the good rows into failures.
    QCOMPARE(RobotFiles::removalOf(reply, RobotFiles::removeStatement(QStringLiteral("7.rob"))), removal);
}

void TasksCoreTest::sizes_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("size");
    // The output must be digits from beginning to end and fit a signed 64-bit number. The -1 in
    // the rows below stands for output from which no size is read.
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("some") << "523" << qint64(523);
    QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
    QTest::newRow("too large") << "9223372036854775808" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("negative") << "-1" << qint64(-1);
    QTest::newRow("blank after") << "5 " << qint64(-1);
    // Two lines are refused as a whole rather than read up to the first, since a size followed by
    // other output is not a clear answer.
    QTest::newRow("line after") << "5\r\n6" << qint64(-1);
    QTest::newRow("exponent") << "1e3" << qint64(-1);
    QTest::newRow("a traceback") << "Traceback (most recent call last):" << qint64(-1);
}

void TasksCoreTest::sizes()
{
    QFETCH(QString, output);
    QFETCH(qint64, size);
    QCOMPARE(RobotFiles::parseSize(output).value_or(-1), size);
}

void TasksCoreTest::storedBytesToDocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("document");
    // Reverses the conversion made when writing: CR and CR LF both become LF, so a document
    // written with LF comes back as it was.
    QTest::newRow("CR line ends") << QByteArray("{\r    \"Actions\": []\r}") << true << "{\n    \"Actions\": []\n}";
    QTest::newRow("CR LF line ends") << QByteArray("a\r\nb\r\n") << true << "a\nb\n";
    QTest::newRow("LF stays") << QByteArray("a\nb") << true << "a\nb";
    // The CR LF behind the first CR is one line end and the CR before it another, which makes two
    // and not three.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << true << "a\n\nb";
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\r") << true << QStringLiteral("caf\u00e9\n");
    // The mark is kept as a character here; whoever parses the document has to deal with it.
    QTest::newRow("byte-order mark stays") << QByteArray("\xef\xbb\xbf{}") << true << QStringLiteral("\ufeff{}");
    QTest::newRow("empty") << QByteArray() << true << "";
    // Bytes that are not UTF-8 fail the conversion instead of turning into replacement characters,
    // which would silently alter the document when it is saved again.
    QTest::newRow("not UTF-8") << QByteArray("ok \xff") << false << "";
    QTest::newRow("cut sequence") << QByteArray("caf\xc3") << false << "";
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << false << "";
}

void TasksCoreTest::strictUtf8_data()
{
    // The strict decoder draws the line between UTF-8 and not.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // with a leading byte-order mark kept
    QTest::newRow("ASCII") << QByteArray("ok\r\n>>> ") << true << "ok\r\n>>> ";
    QTest::newRow("two to four bytes") << QByteArray("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80") << true
                                       << QStringLiteral("\u00e9\u4e2d\U0001F600");
    // F4 8F BF BF is U+10FFFF, the last code point. The refused F4 90 80 80 further down would be
    // the next one, U+110000.
    QTest::newRow("largest code point") << QByteArray("\xf4\x8f\xbf\xbf") << true << QStringLiteral("\U0010FFFF");
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{}") << true << QStringLiteral("\ufeff{}");
    QTest::newRow("byte-order mark later") << QByteArray("a\xef\xbb\xbf") << true << QStringLiteral("a\ufeff");
    // Both lengths are given because the NUL would end the text after the a.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << true << QString::fromUtf8("a\0b", 3);
    // The literal is split in two because a hex escape takes as many hex digits as follow: written
    // together, b would become part of the escape.
    QTest::newRow("stray continuation byte") << QByteArray("a\x80"
                                                           "b")
                                             << false << "";
    QTest::newRow("cut inside the text") << QByteArray("a\xc3z") << false << "";
    // The first two bytes of a three-byte character are no text yet. A caller that decodes data as
    // it arrives has to wait for the rest before it decides that the bytes are bad.
    QTest::newRow("cut at the end") << QByteArray("a\xe4\xb8") << false << "";
    // C0 AF and E0 80 AF are longer spellings of the slash, 2F. UTF-8 allows just the shortest
    // form, so that a character has one spelling.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << "";
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << false << "";
    // ED A0 80 would be U+D800, half of a UTF-16 pair, which has no place in UTF-8.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false << "";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false << "";
    QTest::newRow("byte FF") << QByteArray("\xff") << false << "";
}

void TasksCoreTest::strictUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    // Both modes must agree on whether the bytes are valid; the mode affects a leading mark and
    // nothing else.
    const std::optional<QString> kept = StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Kept);
    const std::optional<QString> dropped = StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Dropped);
    QCOMPARE(kept.has_value(), ok);
    QCOMPARE(dropped.has_value(), ok);
    if (!ok)
        return;
    QCOMPARE(*kept, text);
    // Only a mark at the very start is a header.
    QCOMPARE(*dropped, text.startsWith(QChar(0xfeff)) ? text.mid(1) : text);
}

void TasksCoreTest::storedBytesToDocument()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, document);
    const std::optional<QString> result = RobotFiles::documentOfStoredBytes(bytes);
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, document);
}

void TasksCoreTest::byteCountIsWhatLands_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("one frame") << documentOf(1);
    QTest::newRow("forty frames") << documentOf(40);
    QTest::newRow("text beyond ASCII") << QStringLiteral("{\"n\": \"caf\u00e9 \u4e2d \U0001F600\"}\n");
    // A CR LF cut between two pieces lands as two CRs.
    QTest::newRow("CR LF across a piece boundary") << QString(127, QLatin1Char('a')) + QStringLiteral("\r\nb");
    QTest::newRow("empty") << QString();
}

void TasksCoreTest::byteCountIsWhatLands()
{
    QFETCH(QString, document);
    QByteArray landed;
    for (const QString &chunk : FileUpload::chunks(document))
        landed += FileUpload::chunkBytes(chunk);
    // The count must be made per piece, as the upload writes. For 127 letters, CR LF and b, the
    // first piece ends with the CR and the second starts with the LF, so 127 + 1 + 1 + 1 = 130
    // bytes land. Converting the document as a whole would give 129, and a comparison with the
    // stored size would fail.
    QCOMPARE(FileUpload::byteCount(document), qint64(landed.size()));
}

void TasksCoreTest::fileStatements()
{
    // The upload goes to a name with .part added, so the old 7.rob stays whole until the new file
    // is complete.
    QCOMPARE(FileUpload::openStatement(FileUpload::partName(QStringLiteral("7.rob"))),
             QStringLiteral("fp = open('7.rob.part','w')"));
    QCOMPARE(RobotFiles::sizeStatement(QStringLiteral("7.rob.part")), QStringLiteral("os.stat('7.rob.part')[6]"));
    // The order matters: the old file is removed first and the part renamed after it; the other
    // way round, the removal would delete the new file. The check with listdir avoids an error for
    // a slot that was empty, which would end the line before the rename.
    QCOMPARE(
        RobotFiles::replaceStatement(QStringLiteral("7.rob.part"), QStringLiteral("7.rob")),
        QStringLiteral("os.remove('7.rob') if '7.rob' in os.listdir() else None; os.rename('7.rob.part', '7.rob')"));
    // The part is deleted only while 7.rob exists. If a replacement stopped between its removal
    // and its rename, the part is the one copy left and must stay.
    QCOMPARE(RobotFiles::removeWhileStatement(QStringLiteral("7.rob.part"), QStringLiteral("7.rob")),
             QStringLiteral("os.remove('7.rob.part') if '7.rob' in os.listdir() else None"));
    QCOMPARE(RobotFiles::removeStatement(QStringLiteral("it's.rob")), QStringLiteral("os.remove(\"it's.rob\")"));
    // The name has a single quote and no double one, so it is put in double quotes. In names a
    // line end is written as \x0a, whereas bytesLiteral writes \n; both mean the same to Python.
    QCOMPARE(RobotFiles::removeStatement(QStringLiteral("')\nos.remove('x")),
             QStringLiteral("os.remove(\"')\\x0aos.remove('x\")"));
    // Opened in binary mode, so each read prints a bytes literal, the form PyLiteral::parseBytes
    // accepts, and the line ends arrive unchanged.
    QCOMPARE(RobotFiles::openForReadStatement(QStringLiteral("7.rob")), QStringLiteral("fr = open('7.rob','rb')"));
    QCOMPARE(RobotFiles::readStatement(), QStringLiteral("fr.read(1024)"));
}

// Supplies a main with a QCoreApplication and no GUI, so the test runs without a display. The moc
// include below is needed because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TasksCoreTest)
#include "tst_tasks_core.moc"
