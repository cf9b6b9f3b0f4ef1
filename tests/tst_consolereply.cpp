// links: core
#include <QTest>

#include "core/console/consolereply.h"

// One verdict for every reply: whether it is whole, what it printed after the echo, the line
// that reports an error, and the text without a running group's markers.
class ConsoleReplyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus `_data`: the test body runs once for
    // each row, and the data slot is not run as a test itself. Renaming one of the two without the
    // other breaks the pairing.
    void errorLineOfOutput_data();
    void errorLineOfOutput();
    void verdictOfReplies_data();
    void verdictOfReplies();
    void markersAreTakenOut();
    void replyBeyondItsBoundIsNoAnswer();
};

void ConsoleReplyTest::errorLineOfOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("errorLine");
    // The space after the colon is not part of the expected line, so trailing blanks have to be
    // trimmed.
    QTest::newRow("interrupt") << QByteArray("KeyboardInterrupt: ") << QStringLiteral("KeyboardInterrupt:");
    QTest::newRow("exception") << QByteArray("Exception: bad frame") << QStringLiteral("Exception: bad frame");
    QTest::newRow("dotted name") << QByteArray("uasyncio.CancelledError") << QStringLiteral("uasyncio.CancelledError");
    QTest::newRow("firmware's own") << QByteArray("servo_Error 3") << QStringLiteral("servo_Error 3");
    // Of a whole traceback the last line is expected, since that one names the exception.
    QTest::newRow("traceback") << QByteArray("Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in "
                                             "<module>\r\nOSError: [Errno 2] ENOENT")
                               << QStringLiteral("OSError: [Errno 2] ENOENT");
    QTest::newRow("missing object") << QByteArray("NameError: name 'qzbot' isn't defined")
                                    << QStringLiteral("NameError: name 'qzbot' isn't defined");
    // With the exception line cut off, the header stands in as the error line, so the reply still
    // does not count as confirmed.
    QTest::newRow("cut traceback") << QByteArray("Traceback (most recent call last):\r\n  File \"<stdin>\"")
                                   << QStringLiteral("Traceback (most recent call last):");
    QTest::newRow("a list") << QByteArray("[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]") << QString();
    // "Error" followed by another letter is no match, and in the next row the word does not start
    // the line. Both expect a null QString, which compares equal to an empty one.
    QTest::newRow("a word that only starts like one") << QByteArray("Errors: 0") << QString();
    QTest::newRow("error inside a line") << QByteArray("no Error here") << QString();
}

void ConsoleReplyTest::errorLineOfOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, errorLine);
    const QString statement = QStringLiteral("qzbot.action_run('3')");
    const ConsoleReply reply(statement, ConsoleReply::frame(statement) + output + "\r\n>>> ", true);
    QCOMPARE(reply.errorLine(), errorLine);
    QCOMPARE(reply.confirmed(), errorLine.isEmpty());
    // The static function gets the bare output, without echo or prompt, and must agree with the
    // member.
    QCOMPARE(ConsoleReply::errorLineOf(QString::fromUtf8(output)), errorLine);
}

void ConsoleReplyTest::verdictOfReplies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Used twice: as the expected result of promptFollowsEcho() and as the flag handed to the
    // constructor.
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("output"); // "<none>": no echo
    const QByteArray echo = "import os\r\n";
    QTest::newRow("whole") << echo + ">>> " << true << QStringLiteral("complete") << QString();
    // The echo alone already gives an output, though an empty one; only the missing prompt makes
    // the verdict partial.
    QTest::newRow("no prompt") << echo << false << QStringLiteral("partial") << QString();
    // What the console printed before the echo answers another statement.
    QTest::newRow("earlier error") << "NameError: x\r\n>>> " + echo + ">>> " << true << QStringLiteral("complete")
                                   << QString();
    QTest::newRow("error after the echo") << echo + "ImportError: no module named 'os'\r\n>>> " << true
                                          << QStringLiteral("error")
                                          << QStringLiteral("ImportError: no module named 'os'");
    // A prompt with no echo before it belongs to something earlier, so it does not finish this
    // statement.
    QTest::newRow("no echo") << QByteArray(">>> ") << false << QStringLiteral("partial") << QStringLiteral("<none>");
}

void ConsoleReplyTest::verdictOfReplies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, prompted);
    QFETCH(QString, verdict);
    QFETCH(QString, output);
    const QString statement = QStringLiteral("import os");
    QCOMPARE(ConsoleReply::promptFollowsEcho(bytes, statement), prompted);
    const ConsoleReply reply(statement, bytes, prompted);
    QCOMPARE(reply.verdict(), verdict);
    // value_or() keeps a missing output apart from an empty one, which a plain string comparison
    // would merge.
    QCOMPARE(reply.output().value_or(QStringLiteral("<none>")), output);
}

void ConsoleReplyTest::markersAreTakenOut()
{
    // A running group prints its markers into any line, the echo too.
    const QString statement = QStringLiteral("os.stat('4.rob')[6]");
    // The first marker splits the file name inside the echo, which must still be recognised. The
    // second fills a line of its own and goes together with one line break, so "523" directly
    // follows the echo's line.
    const QByteArray bytes = "os.stat('4.$$>2<$$rob')[6]\r\n$$>3<$$\r\n523\r\n>>> ";
    const ConsoleReply reply(statement, bytes, true);
    QCOMPARE(reply.text(), QStringLiteral("os.stat('4.rob')[6]\r\n523\r\n>>> "));
    QCOMPARE(reply.output(), std::optional<QString>(QStringLiteral("523")));
    QCOMPARE(reply.errorLine(), QString());
}

void ConsoleReplyTest::replyBeyondItsBoundIsNoAnswer()
{
    const QString statement = QStringLiteral("qzbot.read_all_servo()");
    // The prompt flag is true as well, so the checks below show that passing the bound outweighs
    // it.
    const ConsoleReply reply(statement, ConsoleReply::frame(statement) + QByteArray(100, '['), true, true);
    QVERIFY(reply.tooLong());
    QVERIFY(!reply.complete());
    QVERIFY(!reply.confirmed());
    QCOMPARE(reply.verdict(), QStringLiteral("too long"));
}

// Generates main(). The moc include after it is needed because the Q_OBJECT class is declared in
// this .cpp, not in a header.
QTEST_MAIN(ConsoleReplyTest)
#include "tst_consolereply.moc"
