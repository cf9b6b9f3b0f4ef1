// links: core
#include <QTest>

#include <climits>

#include "core/console/replylist.h"

// Feeds console replies to replyList and checks that it returns the integers between the first
// pair of brackets, or nothing at all as soon as one piece is not a valid int.
class ReplyListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parses_data();
    void parses();
};

void ReplyListTest::parses_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("hasList");
    QTest::addColumn<QList<int>>("values");

    // Eight is no fixed length for the parser: other rows expect two, three or nine values.
    const QList<int> eight{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    QTest::newRow("eight values") << "[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]" << true << eight;
    QTest::newRow("echo and prompt around")
        << "qzbot.read_all_servo()\r\n[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]\r\n>>> " << true << eight;
    // Pieces are separated by a comma and a blank. Without the blank the whole text is one piece,
    // which is no number.
    QTest::newRow("comma without blank") << "[1500,1500,1500]" << false << QList<int>();
    QTest::newRow("closing bracket first") << "] [1, 2]" << false << QList<int>();
    QTest::newRow("empty brackets") << "[]" << false << QList<int>();
    QTest::newRow("no brackets") << "NameError: name 'qzbot' is not defined" << false << QList<int>();
    QTest::newRow("no closing bracket") << "[1, 2" << false << QList<int>();
    QTest::newRow("only the first pair counts") << "[1, 2] [3, 4, 5]" << true << QList<int>{1, 2};
    QTest::newRow("signed values") << "[-12, +7, 0]" << true << QList<int>{-12, 7, 0};
    // Blanks around a piece are trimmed after the split: " 2 " gives 2, while "1 5" in the next
    // row stays invalid.
    QTest::newRow("blanks around pieces") << "[ 1,  2 , 3 ]" << true << QList<int>{1, 2, 3};
    QTest::newRow("blank inside a number") << "[1 5, 2]" << false << QList<int>();
    QTest::newRow("not a number") << "[1, a, 3]" << false << QList<int>();
    QTest::newRow("float") << "[1.5, 2]" << false << QList<int>();
    QTest::newRow("empty piece") << "[1, , 3]" << false << QList<int>();
    QTest::newRow("too large for an int") << "[99999999999]" << false << QList<int>();
    QTest::newRow("nine values") << "[0, 0, 0, 0, 0, 0, 0, 0, 5]" << true << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 5};
    QTest::newRow("empty reply") << "" << false << QList<int>();
    // Both ends of the 32-bit range are accepted, and the two rows after it go one step beyond.
    // Overflow must give no list, not a wrapped value.
    QTest::newRow("int extremes") << "[2147483647, -2147483648]" << true << QList<int>{INT_MAX, INT_MIN};
    QTest::newRow("one past the largest int") << "[2147483648]" << false << QList<int>();
    QTest::newRow("one below the smallest int") << "[-2147483649]" << false << QList<int>();
    QTest::newRow("leading zeros") << "[-0, 00000000000000000000012]" << true << QList<int>{0, 12};
    QTest::newRow("sign alone") << "[1, -]" << false << QList<int>();
    QTest::newRow("two signs") << "[+-1]" << false << QList<int>();
    // Only the ASCII minus and ASCII digits count, though U+2212 and U+FF11 look alike. The
    // no-break space below is trimmed like a blank.
    QTest::newRow("minus sign character") << QStringLiteral("[\u22121]") << false << QList<int>();
    QTest::newRow("fullwidth digit") << QStringLiteral("[\uff11]") << false << QList<int>();
    QTest::newRow("no-break spaces around a piece") << QStringLiteral("[\u00a01\u00a0, 2]") << true << QList<int>{1, 2};
}

void ReplyListTest::parses()
{
    QFETCH(QString, reply);
    QFETCH(bool, hasList);
    QFETCH(QList<int>, values);

    const std::optional<QList<int>> list = replyList(reply);
    // A mismatch returns here, so the list is read only when it exists.
    QCOMPARE(list.has_value(), hasList);
    if (hasList)
        QCOMPARE(*list, values);
}

QTEST_GUILESS_MAIN(ReplyListTest)
#include "tst_replylist.moc"
