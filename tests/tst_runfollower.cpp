// links: core
// The rules that follow a running group's console output, read by read: frames, the end,
// error lines, the prompt, and the bound on what an endless line keeps.
#include <QTest>

#include "core/console/runfollower.h"

namespace {

// Flattens what one feed() returned into a single line joined by "; ", so a table row can check
// kind, order and number of events with one string compare. No events give an empty string. Only
// frames and errors carry a value.
QString describe(const QList<RunFollower::Event> &events)
{
    QStringList parts;
    for (const RunFollower::Event &event : events) {
        switch (event.kind) {
        case RunFollower::Event::Frame:
            // The row counts from zero while the console's markers count from one: "$$>1<$$" comes
            // out as "frame 0".
            parts << QStringLiteral("frame %1").arg(event.row);
            break;
        case RunFollower::Event::End:
            parts << QStringLiteral("end");
            break;
        case RunFollower::Event::Error:
            parts << QStringLiteral("error ") + event.text;
            break;
        case RunFollower::Event::Prompt:
            parts << QStringLiteral("prompt");
            break;
        }
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

class RunFollowerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventsOfEachRead_data();
    void eventsOfEachRead();
};

// Each row needs as many entries in events as in reads, since the two lists are compared index by
// index. A read that brings nothing new still needs its "".
void RunFollowerTest::eventsOfEachRead_data()
{
    // reads: what each read of the console brought; events: what the follower says after
    // each of them, in order ("" for nothing).
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("events");
    using Reads = QList<QByteArray>;

    // ---- frames and the end ----
    QTest::newRow("one marker a read") << Reads{"$$>1<$$\r\n", "$$>2<$$\r\n", "$$>end<$$\r\n"}
                                       << QStringList{"frame 0", "frame 1", "end"};
    QTest::newRow("several markers in one read")
        << Reads{"$$>1<$$\r\n$$>2<$$\r\n$$>3<$$\r\n$$>end<$$\r\n"} << QStringList{"frame 0; frame 1; frame 2; end"};
    QTest::newRow("split inside the opening") << Reads{"$$", ">2<$$\r\n"} << QStringList{"", "frame 1"};
    // The number may not be taken before the closing is complete: "$$>1" and "2<" join to 12,
    // which is row 11, not row 0.
    QTest::newRow("split in the number and the closing")
        << Reads{"$$>1", "2<", "$$\r\n"} << QStringList{"", "", "frame 11"};
    QTest::newRow("end split across reads") << Reads{"$$>e", "nd<$", "$"} << QStringList{"", "", "end"};
    // Counted once complete, before its line ends, and only once.
    QTest::newRow("marker before its line end")
        << Reads{"$$>3<$$", "\r\n", "$$>4<$$\r\n"} << QStringList{"frame 2", "", "frame 3"};
    QTest::newRow("markers on one line") << Reads{"$$>1<$$$$>2<$$\r\n"} << QStringList{"frame 0; frame 1"};
    QTest::newRow("marker inside an echo") << Reads{"qzbot.action_run('3')$$>1<$$\r\n"} << QStringList{"frame 0"};
    // A number that can't be a row still counts as a marker but is reported as row -1. So -4 gives
    // -1 rather than -5, and 99999999999, too big for 32 bits, must not wrap to some real row.
    QTest::newRow("numbers of no row") << Reads{"$$>0<$$\n$$>-4<$$\n$$>99999999999<$$\n"}
                                       << QStringList{"frame -1; frame -1; frame -1"};
    // Text that is no number at all gives no event, unlike the out-of-range numbers above.
    QTest::newRow("no marker text") << Reads{"$$>abc<$$\n$$><$$\n$$>1 2<$$\n"} << QStringList{""};
    // A line end inside a marker: no marker.
    QTest::newRow("marker across a line end") << Reads{"$$>1\r\n<$$\r\n$$>2<$$\n"} << QStringList{"frame 1"};

    // ---- bytes that are not UTF-8 ----
    QTest::newRow("bad bytes before a marker")
        << Reads{"\xff\xfe$$>1<$$\n", "\x80$$>2<$$\xc3\n"} << QStringList{"frame 0", "frame 1"};
    // The byte 0xff never occurs in UTF-8. It becomes one replacement character and the rest of
    // the line survives.
    QTest::newRow("bad byte inside an error line")
        << Reads{"OSError: \xff 5\r\n"} << QStringList{QStringLiteral("error OSError: \uFFFD 5")};
    // The two bytes c3 a9 are one character. Decoding each read on its own would turn them into
    // two replacement characters, so the bytes have to be joined first.
    QTest::newRow("a character split across reads")
        << Reads{"Error: caf\xc3", "\xa9\r\n"} << QStringList{"", QStringLiteral("error Error: caf\u00e9")};

    // ---- error lines ----
    QTest::newRow("missing group, then the prompt") << Reads{"Error: no action group '9.rob'\r\n>>> "}
                                                    << QStringList{"error Error: no action group '9.rob'; prompt"};
    // The heading and the indented line give nothing by themselves. The first line after them that
    // isn't indented is the error.
    QTest::newRow("traceback: its last line")
        << Reads{"Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
                 "NameError: name 'qzbot' isn't defined\r\n>>> "}
        << QStringList{"error NameError: name 'qzbot' isn't defined; prompt"};
    // "ServoFault" would not pass as an error line by its name. It counts because a traceback is
    // open, and that state has to last over three reads.
    QTest::newRow("traceback of an exception of its own name")
        << Reads{"Traceback (most recent call last):\r\n", "  File \"QZ_Strider.py\", line 9\r\n", "ServoFault: 3\r\n"}
        << QStringList{"", "", "error ServoFault: 3"};
    // With no last line to report, the heading stands in for it, and it comes out before the
    // prompt that cut it short.
    QTest::newRow("traceback cut short by the prompt")
        << Reads{"Traceback (most recent call last):\r\n>>> "}
        << QStringList{"error Traceback (most recent call last):; prompt"};
    QTest::newRow("interrupt") << Reads{"KeyboardInterrupt: \r\n"} << QStringList{"error KeyboardInterrupt:"};
    QTest::newRow("interrupt, no colon") << Reads{"KeyboardInterrupt\r\n"} << QStringList{"error KeyboardInterrupt"};
    QTest::newRow("indented error") << Reads{"   OSError: 28\r\n"} << QStringList{"error OSError: 28"};
    // The "\r" alone does not end the line; the error appears with the "\n" in the third read.
    QTest::newRow("error line split across reads")
        << Reads{"OSErr", "or: 28\r", "\n"} << QStringList{"", "", "error OSError: 28"};
    // The marker is cut out and the text around it joined, "OSE" and "rror: 28". The frame comes
    // first because a marker counts when complete, the error only at the line's end.
    QTest::newRow("marker inside an error line")
        << Reads{"OSE$$>2<$$rror: 28\r\n"} << QStringList{"frame 1; error OSError: 28"};
    QTest::newRow("order of frames, error and end")
        << Reads{"$$>1<$$\r\nValueError: bad\r\n$$>end<$$\r\n"} << QStringList{"frame 0; error ValueError: bad; end"};
    QTest::newRow("no error lines") << Reads{"Errors: 0\r\nno Error here\r\nErrorCount 3\r\nprint('Error: x')\r\n"
                                             "Interrupted\r\n"}
                                    << QStringList{""};
    // Judged once the line has ended: its start may still change what it is.
    QTest::newRow("unfinished error line") << Reads{"Error: no"} << QStringList{""};

    // ---- the prompt ----
    QTest::newRow("prompt split across reads") << Reads{">>", "> "} << QStringList{"", "prompt"};
    // Once told, the prompt is not told again, neither on a new line nor repeated on the same one.
    QTest::newRow("prompt once") << Reads{">>> ", "\r\n>>> ", ">>> "} << QStringList{"prompt", "", ""};
    QTest::newRow("prompt after output without a line end") << Reads{"nothing stored>>> "} << QStringList{"prompt"};
    // In the order the console printed them, in one read or in many.
    QTest::newRow("marker after the prompt on its line") << Reads{">>> $$>1<$$\r\n"} << QStringList{"prompt; frame 0"};
    QTest::newRow("marker after the prompt, cut after the prompt")
        << Reads{">>> ", "$$>1<$$\r\n"} << QStringList{"prompt", "frame 0"};
    QTest::newRow("traceback, then the prompt and a marker in one read")
        << Reads{"Traceback (most recent call last):\r\n  File \"<stdin>\", line 1\r\n>>> $$>3<$$\r\n"}
        << QStringList{"error Traceback (most recent call last):; prompt; frame 2"};
    // Near misses: no space after the arrows, plain text following the prompt on its line, and
    // only two arrows.
    QTest::newRow("no prompt") << Reads{">>>\r\n", "a >>> b\r\n", "x >> "} << QStringList{"", "", ""};

    // ---- a console that never ends a line ----
    const QByteArray endless(3 * RunFollower::maxLineBytes, 'x');
    // Each of the first two reads is three times the bound, so old bytes must be dropped, yet a
    // marker and a prompt arriving later on that same line are still found.
    QTest::newRow("endless line, then a marker and the prompt")
        << Reads{endless, endless, "$$>4<$$", ">>> "} << QStringList{"", "", "frame 3", "prompt"};
    // The opening "$$>" sits at the very end of the oversized read. Trimming has to keep the tail
    // of the line, or the "5<$$" that follows would mean nothing.
    QTest::newRow("endless line, marker split at the bound")
        << Reads{endless + "$$>", "5<$$"} << QStringList{"", "frame 4"};
    // The kept end of an endless line is no line of its own; the next one is.
    QTest::newRow("endless line ending like an error")
        << Reads{endless, "OSError: 5\r\n", "OSError: 6\r\n"} << QStringList{"", "", "error OSError: 6"};
    // The read below holds 10000 finished lines of 9 bytes, 90000 bytes in all. Each must give its
    // event, so the expected text is built with as many entries.
    QStringList manyFrames;
    for (int i = 0; i < 10000; ++i)
        manyFrames << QStringLiteral("frame 6");
    QTest::newRow("many lines in one read") << Reads{QByteArray("$$>7<$$\r\n").repeated(10000) + "$$>end<$$"}
                                            << QStringList{manyFrames.join(QStringLiteral("; ")) + "; end"};
}

void RunFollowerTest::eventsOfEachRead()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, events);
    QCOMPARE(reads.size(), events.size());
    // One follower serves all reads of a row, since what is tested is the state it carries from
    // read to read; the next row starts with a new one.
    RunFollower follower;
    for (int i = 0; i < reads.size(); ++i) {
        QCOMPARE(describe(follower.feed(reads.at(i))), events.at(i));
        // Checked after every read, not just the last, so a buffer that grows for a while and
        // shrinks later also fails. The message is the index of the read.
        QVERIFY2(follower.bufferedBytes() <= RunFollower::maxLineBytes, qPrintable(QString::number(i)));
    }
}

// The follower needs no window system, so the test runs on a plain core application.
QTEST_GUILESS_MAIN(RunFollowerTest)
#include "tst_runfollower.moc"
