#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <climits>

#include "editor/core/actiondocument.h"
#include "tasks/core/filelisting.h"
#include "tasks/core/fileupload.h"
#include "tasks/core/progressmarker.h"

Q_DECLARE_METATYPE(ProgressMarker::Kind)

namespace {

QString documentOf(int frames)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i)
        list << ActionInfo();
    return ActionDocument::write(list);
}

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
    process.start(python, {QStringLiteral("-c"), script});
    if (!process.waitForStarted()) {
        *error = process.errorString();
        return {};
    }
    for (const QString &line : lines)
        process.write(line.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    // One line per value, an empty value included; the last line end leaves an empty piece.
    QList<QByteArray> printed = process.readAllStandardOutput().split('\n');
    printed.removeLast();
    QList<QByteArray> values;
    for (const QByteArray &line : printed)
        values << QByteArray::fromHex(line);
    return values;
}

// Each literal evaluated by Python: the bytes it denotes.
QList<QByteArray> evaluateInPython(const QStringList &literals, QString *error)
{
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
    void listing_data();
    void listing();
};

void TasksCoreTest::chunkCounts_data()
{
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
    for (int i = 0; i + 1 < pieces.size(); ++i)
        QCOMPARE(pieces.at(i).size(), FileUpload::chunkSize);
    if (lastChunk >= 0)
        QCOMPARE(pieces.last().size(), lastChunk);
    QCOMPARE(pieces.join(QString()), document);
}

void TasksCoreTest::firstStatementOfOneFrame()
{
    const QStringList pieces = FileUpload::chunks(documentOf(1));
    const QString first = FileUpload::writeStatement(pieces.at(0));
    QCOMPARE(first,
             QStringLiteral("fp.write(b'{\\r    \"Actions\": [\\r        {\\r            \"Duration\": 1000,"
                            "\\r            \"Servos\": [\\r                1500,\\r                1500,\\r ')"));
    QCOMPARE(first.size(), 148);
    QVERIFY(FileUpload::writeStatement(pieces.at(2)).endsWith(QStringLiteral("\\r    ]\\r}')")));
    QCOMPARE(FileUpload::openStatement(QStringLiteral("7.rob")), QStringLiteral("fp = open('7.rob','w')"));
}

void TasksCoreTest::noRawLineEndInStatements()
{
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
    QTest::newRow("LF") << "a\nb\n" << QByteArray("a\rb\r");
    QTest::newRow("CR LF is one CR") << "a\r\nb" << QByteArray("a\rb");
    QTest::newRow("lone CR stays") << "a\rb" << QByteArray("a\rb");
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
    QTest::newRow("empty") << QByteArray() << "b''";
    QTest::newRow("plain") << QByteArray("ab 1~") << "b'ab 1~'";
    QTest::newRow("double quote plainly") << QByteArray("say \"hi\"") << "b'say \"hi\"'";
    QTest::newRow("single quote only") << QByteArray("it's") << "b\"it's\"";
    QTest::newRow("both quotes") << QByteArray("'\"") << "b'\\'\"'";
    QTest::newRow("backslash") << QByteArray("a\\b") << "b'a\\\\b'";
    QTest::newRow("tab LF CR") << QByteArray("\t\n\r") << "b'\\t\\n\\r'";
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
    for (int b = 0; b < 256; ++b) {
        inputs << QByteArray(1, char(b));         // single-quoted (or double for ')
        inputs << QByteArray(1, char(b)) + '\'';  // double-quoted unless b is "
        inputs << QByteArray(1, char(b)) + "'\""; // both quotes: single-quoted
    }
    inputs << allBytes() << allBytes() + "'" << QByteArray("\\'") << QByteArray("\\\"'");

    QStringList literals;
    for (const QByteArray &bytes : inputs)
        literals << FileUpload::bytesLiteral(bytes);
    QVERIFY(literals.at(1).startsWith(QStringLiteral("b\"")));
    QVERIFY(literals.at(2).startsWith(QStringLiteral("b'")));

    QString error;
    const QList<QByteArray> values = evaluateInPython(literals, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(values.size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
        QVERIFY2(values.at(i) == inputs.at(i), qPrintable(literals.at(i)));
}

void TasksCoreTest::openStatementTypesTheNameAsItIs()
{
    QCOMPARE(FileUpload::openStatement(QStringLiteral("12.rob")), QStringLiteral("fp = open('12.rob','w')"));
    QCOMPARE(FileUpload::openStatement(QStringLiteral("it's\\.rob")),
             QStringLiteral("fp = open('it\\'s\\\\.rob','w')"));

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
        QVERIFY2(!statement.contains(QLatin1Char('\r')) && !statement.contains(QLatin1Char('\n')),
                 qPrintable(statement));
        statements << statement;
    }
    QString error;
    const QList<QByteArray> opened = namesOpenedInPython(statements, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(opened.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(opened.at(i) == names.at(i).toUtf8(), qPrintable(statements.at(i)));
}

void TasksCoreTest::markers_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<ProgressMarker::Kind>("kind");
    QTest::addColumn<int>("row");
    QTest::newRow("frame 1") << "$$>1<$$\r\n" << ProgressMarker::Frame << 0;
    QTest::newRow("among other output") << ">>> run\r\n$$>4<$$\r\n>>> " << ProgressMarker::Frame << 3;
    QTest::newRow("two markers: the first counts") << "$$>2<$$\r\n$$>3<$$\r\n" << ProgressMarker::Frame << 1;
    QTest::newRow("end") << "$$>end<$$" << ProgressMarker::End << -1;
    QTest::newRow("frame then end") << "$$>3<$$$$>end<$$" << ProgressMarker::Frame << 2;
    QTest::newRow("opening half of a split marker") << "xx$$>" << ProgressMarker::None << -1;
    QTest::newRow("closing half of a split marker") << "3<$$\r\n" << ProgressMarker::None << -1;
    QTest::newRow("closing before opening") << "<$$ $$>5<$$" << ProgressMarker::None << -1;
    QTest::newRow("overlapping $$>$$") << "$$>$$" << ProgressMarker::None << -1;
    QTest::newRow("blanks around the number") << "$$> 7 \t<$$" << ProgressMarker::Frame << 6;
    QTest::newRow("signed") << "$$>+2<$$" << ProgressMarker::Frame << 1;
    QTest::newRow("zero") << "$$>0<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("negative") << "$$>-3<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("beyond any table") << "$$>1000<$$" << ProgressMarker::Frame << 999;
    QTest::newRow("too large for a row") << "$$>99999999999999999999<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("empty") << "$$><$$" << ProgressMarker::None << -1;
    QTest::newRow("not a number") << "$$>abc<$$" << ProgressMarker::None << -1;
    QTest::newRow("end with blanks is no end") << "$$> end <$$" << ProgressMarker::None << -1;
    QTest::newRow("blank inside") << "$$>1 2<$$" << ProgressMarker::None << -1;
    QTest::newRow("nothing") << "" << ProgressMarker::None << -1;
    QTest::newRow("largest row") << "$$>2147483647<$$" << ProgressMarker::Frame << INT_MAX - 1;
    QTest::newRow("one past the largest row") << "$$>2147483648<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("smallest 64-bit number") << "$$>-9223372036854775808<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("largest 64-bit number") << "$$>9223372036854775807<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("smallest int") << "$$>-2147483648<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("negative zero") << "$$>-0<$$" << ProgressMarker::Frame << -1;
    QTest::newRow("leading zeros") << "$$>0000000000000000000000005<$$" << ProgressMarker::Frame << 4;
    QTest::newRow("sign alone") << "$$>-<$$" << ProgressMarker::None << -1;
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

void TasksCoreTest::listing_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("empty listing") << "os.listdir()\r\n[]\r\n>>> " << true << QStringList();
    QTest::newRow("mixed") << "['1.rob', 'notes.txt', 'runonline.rob']" << true
                           << QStringList{"1.rob", "runonline.rob"};
    QTest::newRow("name with spaces") << "['my group.rob']" << true << QStringList{"mygroup.rob"};
    QTest::newRow("contains .rob") << "['old.rob.txt', 'robot.py']" << true << QStringList{"old.rob.txt"};
    QTest::newRow("no brackets") << "Traceback (most recent call last):" << false << QStringList();
    QTest::newRow("no closing bracket") << "['1.rob'" << false << QStringList();
    QTest::newRow("closing bracket first") << "] ['1.rob']" << true << QStringList();
    QTest::newRow("earlier output with brackets wins") << "[Errno 2]\r\n['1.rob']" << true << QStringList();
}

void TasksCoreTest::listing()
{
    QFETCH(QString, reply);
    QFETCH(bool, found);
    QFETCH(QStringList, files);
    const std::optional<QStringList> result = actionFilesInListing(reply);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, files);
}

QTEST_GUILESS_MAIN(TasksCoreTest)
#include "tst_tasks_core.moc"
