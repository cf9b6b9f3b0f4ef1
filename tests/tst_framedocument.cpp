// links: engine
// The frame document alone, without a window: every change, the texts as typed, the
// marked row and what it announces.
#include <QSignalSpy>
#include <QTest>

#include "core/document/framedocument.h"

namespace {

// The servo positions are derived from the duration, so a frame can be recognised by its contents:
// duration 20 gives 1020, 1021, 1022 and so on. A frame whose servos and duration come from
// different sources no longer equals frameOf(its duration), which is what the table test checks at
// its end.
ActionInfo frameOf(qint64 duration)
{
    ActionInfo frame;
    frame.duration = duration;
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        frame.servoPos[std::size_t(i)] = int(1000 + duration + i);
    return frame;
}

QList<qint64> durations(const FrameDocument &document)
{
    QList<qint64> list;
    for (const ActionInfo &frame : document.frames())
        list << frame.duration;
    return list;
}

// A document of frames 1..n (durations 10, 20, ...), texts "0010", "0020", ...
void fill(FrameDocument &document, int n)
{
    // The text is padded to four digits so that it differs from the plain number: frame 1 stores
    // 10 but shows "0010". A test can then tell a text kept as typed from one rebuilt out of the
    // stored duration.
    for (int i = 1; i <= n; ++i)
        document.append(frameOf(10 * i), QStringLiteral("%1").arg(10 * i, 4, 10, QLatin1Char('0')));
}

} // namespace

class FrameDocumentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void changesKeepFramesTextsAndMarker_data();
    void changesKeepFramesTextsAndMarker();
    void insertAnnouncesRangeBeforeAndAfter();
    void outOfRangeChangesDoNothing();
    void resetKeepsMarkerOnlyInside();
};

using Change = std::function<void(FrameDocument &)>;
// Makes the function type known to Qt's meta-type system, which carries a data column's values
// from the _data function to QFETCH.
Q_DECLARE_METATYPE(Change)

void FrameDocumentTest::changesKeepFramesTextsAndMarker_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QList<qint64>>("after");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("marked");
    // Every case starts from 10, 20, 30, 40 with row 2 (30) marked.
    QTest::newRow("insert above the marker") << Change([](FrameDocument &d) {
        d.insertFrames(0, {frameOf(5), frameOf(6)}, {"5", "06"});
    }) << QList<qint64>{5, 6, 10, 20, 30, 40} << QStringList{"5", "06", "0010", "0020", "0030", "0040"}
                                             << 4;
    // No texts are passed here, so the new row shows its stored number, "7". Row 3 lies after the
    // marked row 2, so the marker does not move, while the two rows inserted at 0 in the case
    // above push it from 2 to 4.
    QTest::newRow("insert below the marker")
        << Change([](FrameDocument &d) { d.insertFrames(3, {frameOf(7)}); }) << QList<qint64>{10, 20, 30, 7, 40}
        << QStringList{"0010", "0020", "0030", "7", "0040"} << 2;
    // The second argument is a count, not a last row: (1, 2) takes rows 1 and 2, that is 20 and
    // 30. The marked row goes with them, and -1 means that no row is marked.
    QTest::newRow("remove the marked row") << Change([](FrameDocument &d) { d.removeFrames(1, 2); })
                                           << QList<qint64>{10, 40} << QStringList{"0010", "0040"} << -1;
    QTest::newRow("remove above the marker") << Change([](FrameDocument &d) { d.removeFrames(0, 1); })
                                             << QList<qint64>{20, 30, 40} << QStringList{"0020", "0030", "0040"} << 1;
    // Ten rows are asked for from row 3, but only that one exists, so one row goes and the call is
    // not refused.
    QTest::newRow("remove past the end is clipped")
        << Change([](FrameDocument &d) { d.removeFrames(3, 10); }) << QList<qint64>{10, 20, 30}
        << QStringList{"0010", "0020", "0030"} << 2;
    QTest::newRow("update keeps the typed text")
        << Change([](FrameDocument &d) { d.updateFrame(1, frameOf(99), "099"); }) << QList<qint64>{10, 99, 30, 40}
        << QStringList{"0010", "099", "0030", "0040"} << 2;
    QTest::newRow("duration edit") << Change([](FrameDocument &d) { d.setDuration(3, 7, "7"); })
                                   << QList<qint64>{10, 20, 30, 7} << QStringList{"0010", "0020", "0030", "7"} << 2;
    // Both swapped rows lose their padding and read "20" and "10", not "0020" and "0010". The
    // untouched rows keep theirs, and the marker stays at its row number.
    QTest::newRow("swap shows stored numbers")
        << Change([](FrameDocument &d) { d.swapFrames(0, 1); }) << QList<qint64>{20, 10, 30, 40}
        << QStringList{"20", "10", "0030", "0040"} << 2;
    QTest::newRow("clear") << Change([](FrameDocument &d) { d.clear(); }) << QList<qint64>{} << QStringList{} << -1;
}

void FrameDocumentTest::changesKeepFramesTextsAndMarker()
{
    QFETCH(Change, change);
    QFETCH(QList<qint64>, after);
    QFETCH(QStringList, texts);
    QFETCH(int, marked);
    FrameDocument document;
    fill(document, 4);
    document.setMarkedRow(2);
    // The spy is attached after the filling and marking, so it counts the signals of the change
    // under test alone.
    QSignalSpy changed(&document, &FrameDocument::changed);
    change(document);
    QCOMPARE(durations(document), after);
    QCOMPARE(document.durationTexts(), texts);
    QCOMPARE(document.markedRow(), marked);
    // One call gives one signal, however many rows it touches: inserting two frames or clearing
    // all four still counts as 1.
    QCOMPARE(changed.count(), 1);
    // The servo values travel with their frame (only a duration edit changes a
    // duration without its servos).
    for (int row = 0; row < document.count(); ++row) {
        const ActionInfo &frame = document.frame(row);
        // Row 3 was built as frameOf(40) and now lasts 7, so its servos are still 1040 to 1047.
        // Comparing with frameOf(7) would expect 1007 to 1014 and fail.
        if (QByteArray(QTest::currentDataTag()) == "duration edit" && row == 3)
            QCOMPARE(frame.servoPos, frameOf(40).servoPos);
        else
            QCOMPARE(frame, frameOf(frame.duration));
    }
}

void FrameDocumentTest::insertAnnouncesRangeBeforeAndAfter()
{
    FrameDocument document;
    fill(document, 3);
    QList<int> sizesSeen;
    // The lambda runs inside insertFrames, so count() is read in the middle of the change. The
    // range is inclusive: two frames put at row 1 are rows 1 to 2. A failed QCOMPARE here leaves
    // just the lambda, and the list then lacks an entry, so the final comparison fails too.
    connect(&document, &FrameDocument::rowsAboutToBeInserted, this, [&](int first, int last) {
        QCOMPARE(first, 1);
        QCOMPARE(last, 2);
        sizesSeen << document.count();
    });
    connect(&document, &FrameDocument::rowsInserted, this, [&](int first, int last) {
        QCOMPARE(first, 1);
        QCOMPARE(last, 2);
        sizesSeen << document.count();
    });
    document.insertFrames(1, {frameOf(1), frameOf(2)});
    // A view hears of the rows before they exist and after they do.
    QCOMPARE(sizesSeen, (QList<int>{3, 5}));
}

void FrameDocumentTest::outOfRangeChangesDoNothing()
{
    FrameDocument document;
    fill(document, 2);
    QSignalSpy changed(&document, &FrameDocument::changed);
    // With two frames the valid rows are 0 and 1, so row 2 is the first one past the end.
    document.updateFrame(2, frameOf(1), "1");
    document.setDuration(-1, 5, "5");
    document.removeFrames(5, 1);
    // A count of zero and, below, an empty list are valid positions with nothing to do, and they
    // must stay as silent as a bad row.
    document.removeFrames(0, 0);
    // One valid row is not enough for a swap: row 1 exists, row 2 does not, and neither may
    // change.
    document.swapFrames(1, 2);
    document.insertFrames(0, {});
    QCOMPARE(changed.count(), 0);
    QCOMPARE(durations(document), (QList<qint64>{10, 20}));
    document.setMarkedRow(7);
    QCOMPARE(document.markedRow(), -1);
}

void FrameDocumentTest::resetKeepsMarkerOnlyInside()
{
    FrameDocument document;
    fill(document, 5);
    document.setMarkedRow(4);
    // Row 4 does not exist among two frames, so the marker is dropped rather than moved to the
    // last row. The texts are rebuilt from the stored durations.
    document.resetFrames({frameOf(1), frameOf(2)});
    QCOMPARE(document.markedRow(), -1);
    QCOMPARE(document.durationTexts(), (QStringList{"1", "2"}));
    document.setMarkedRow(1);
    document.resetFrames({frameOf(3), frameOf(4), frameOf(5)});
    QCOMPARE(document.markedRow(), 1);
}

QTEST_GUILESS_MAIN(FrameDocumentTest)
#include "tst_framedocument.moc"
