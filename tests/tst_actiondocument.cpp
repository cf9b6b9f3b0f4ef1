// links: core
#include <QTest>

#include <climits>
#include <cstdint>
#include <optional>

#include "core/document/actiondocument.h"

// Checks how lists of action frames become JSON text and come back, and how durations are read
// from typed text and summed for display. The table-driven tests come in pairs: a data function
// fills rows of input and expected result, and the function of the same name without the suffix
// runs once for each row. The small builders make frames on one side and the expected text on the
// other, so the writer is compared with text it did not produce. The two declarations let frame
// lists and read errors be used as column types of these tables. The tests share no state and can
// run in any order.
Q_DECLARE_METATYPE(QList<ActionInfo>)
Q_DECLARE_METATYPE(ActionDocument::ReadResult::Error)

namespace {

// The array has a fixed size, so a braced list with too many servos does not compile, while a
// shorter one is silently filled up with zeros.
ActionInfo frame(std::int64_t duration, std::array<int, ActionInfo::servoCount> servos)
{
    ActionInfo f;
    f.duration = duration;
    f.servoPos = servos;
    return f;
}

// The position is written out eight times. With a larger servoCount the servos after the eighth
// would be 0, not the given position.
ActionInfo plain(std::int64_t duration, int servo)
{
    return frame(duration, {servo, servo, servo, servo, servo, servo, servo, servo});
}

// One frame block as it stands inside the array, without the separator after its brace.
QString block(const QString &duration, const QStringList &servos)
{
    // Numbers arrive as text, so the expected layout does not depend on any number formatting, and
    // values such as the 64-bit limits can be spelled out digit by digit.
    QString text = QStringLiteral("        {\n            \"Duration\": ") + duration +
                   QStringLiteral(",\n            \"Servos\": [\n");
    // Every servo but the last gets a comma: of eight, indexes 0 to 6 end in a comma and a line
    // feed, index 7 in a line feed alone.
    for (int i = 0; i < servos.size(); ++i)
        text += QStringLiteral("                ") + servos.at(i) + (i + 1 < servos.size() ? ",\n" : "\n");
    return text + QStringLiteral("            ]\n        }");
}

// The join puts the comma and line feed between blocks only. An empty list would leave a blank
// line between the brackets, which is not what the writer gives for no frames, so the tests spell
// that text out themselves.
QString document(const QStringList &blocks)
{
    return QStringLiteral("{\n    \"Actions\": [\n") + blocks.join(QStringLiteral(",\n")) +
           QStringLiteral("\n    ]\n}");
}

// The text counterpart of plain(): eight("1500") is the servo list that block() needs for a frame
// made by plain(1000, 1500).
QStringList eight(const QString &value)
{
    return QStringList{value, value, value, value, value, value, value, value};
}

// Spelled out line by line instead of built with block(), so a mistake in the builders cannot hide
// the same mistake in the writer. It has no line feed after the last brace.
const char *const oneFrameExample = "{\n"
                                    "    \"Actions\": [\n"
                                    "        {\n"
                                    "            \"Duration\": 1000,\n"
                                    "            \"Servos\": [\n"
                                    "                1500,\n"
                                    "                1500,\n"
                                    "                1500,\n"
                                    "                1500,\n"
                                    "                1500,\n"
                                    "                1500,\n"
                                    "                1500,\n"
                                    "                1500\n"
                                    "            ]\n"
                                    "        }\n"
                                    "    ]\n"
                                    "}";

} // namespace

// The test runner calls the private slots as tests, and a slot whose name ends in _data is called
// before its namesake to fill the table. A new table must keep that pairing of names.
class TestActionDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The frame is left as constructed, so this pins the defaults of ActionInfo (duration 1000,
    // each servo at 1500) as well as the layout.
    void oneDefaultFrameIsTheExample()
    {
        const QString text = ActionDocument::write({ActionInfo()});
        QCOMPARE(text, QString::fromLatin1(oneFrameExample));
        // The head takes 2 + 17 characters, the frame block 262 and the tail 8, which makes 289.
        // Seventeen lines with 16 line feeds means that none follows the closing brace.
        QCOMPARE(text.size(), 289);
        QCOMPARE(text.count(QLatin1Char('\n')), 16);
    }

    // The values of a row must be streamed in the order of the columns and with exactly their
    // types.
    void writesExactLayout_data()
    {
        QTest::addColumn<QList<ActionInfo>>("frames");
        QTest::addColumn<QString>("expected");

        // Without frames the array closes on the line where it opens.
        QTest::newRow("empty") << QList<ActionInfo>{} << QStringLiteral("{\n    \"Actions\": []\n}");
        // The servos 1 to 8 all differ, so a swapped or repeated position would show.
        QTest::newRow("two frames") << QList<ActionInfo>{plain(1000, 1500), frame(500, {1, 2, 3, 4, 5, 6, 7, 8})}
                                    << document({block("1000", eight("1500")),
                                                 block("500", {"1", "2", "3", "4", "5", "6", "7", "8"})});
        // Values of one to seven digits are written without padding, and the long duration is not
        // limited.
        QTest::newRow("three frames") << QList<ActionInfo>{plain(1, 0), plain(3000000, 2500), plain(20, 1499)}
                                      << document({block("1", eight("0")), block("3000000", eight("2500")),
                                                   block("20", eight("1499"))});
        QTest::newRow("negative values") << QList<ActionInfo>{frame(-5, {-1, -1500, 0, 1, -20, 30, -400, 5000})}
                                         << document(
                                                {block("-5", {"-1", "-1500", "0", "1", "-20", "30", "-400", "5000"})});
        // A double would round 9223372036854775807 up to 9223372036854775808, so this row needs
        // the duration to stay an integer all the way to the text.
        QTest::newRow("extremes") << QList<ActionInfo>{frame(INT64_MIN, {INT_MIN, INT_MAX, 0, 0, 0, 0, 0, 0}),
                                                       frame(INT64_MAX, {0, 0, 0, 0, 0, 0, 0, 0})}
                                  << document({block("-9223372036854775808",
                                                     {"-2147483648", "2147483647", "0", "0", "0", "0", "0", "0"}),
                                               block("9223372036854775807", eight("0"))});
    }

    // The names and types in the fetches must match the columns of the data function; the
    // comparison takes in the whole text, blanks and line ends included.
    void writesExactLayout()
    {
        QFETCH(QList<ActionInfo>, frames);
        QFETCH(QString, expected);
        QCOMPARE(ActionDocument::write(frames), expected);
    }

    // Covers the integer limits again with literal text only, independent of block() and
    // document().
    void writesExtremesToTheByte()
    {
        const char *const expected = "{\n"
                                     "    \"Actions\": [\n"
                                     "        {\n"
                                     "            \"Duration\": -9223372036854775808,\n"
                                     "            \"Servos\": [\n"
                                     "                -2147483648,\n"
                                     "                2147483647,\n"
                                     "                0,\n"
                                     "                -1,\n"
                                     "                1,\n"
                                     "                -10,\n"
                                     "                10,\n"
                                     "                1500\n"
                                     "            ]\n"
                                     "        },\n"
                                     "        {\n"
                                     "            \"Duration\": 9223372036854775807,\n"
                                     "            \"Servos\": [\n"
                                     "                2147483647,\n"
                                     "                -2147483648,\n"
                                     "                -2147483647,\n"
                                     "                2147483646,\n"
                                     "                -100,\n"
                                     "                100,\n"
                                     "                -999999,\n"
                                     "                1000000\n"
                                     "            ]\n"
                                     "        },\n"
                                     "        {\n"
                                     "            \"Duration\": 0,\n"
                                     "            \"Servos\": [\n"
                                     "                0,\n"
                                     "                0,\n"
                                     "                0,\n"
                                     "                0,\n"
                                     "                0,\n"
                                     "                0,\n"
                                     "                0,\n"
                                     "                0\n"
                                     "            ]\n"
                                     "        }\n"
                                     "    ]\n"
                                     "}";
        // Besides the limits, the servos include their neighbours (INT_MIN + 1, INT_MAX - 1) and
        // values where the number of digits changes, such as -999999 and 1000000.
        const QList<ActionInfo> frames{
            frame(INT64_MIN, {INT_MIN, INT_MAX, 0, -1, 1, -10, 10, 1500}),
            frame(INT64_MAX, {INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX - 1, -100, 100, -999999, 1000000}), plain(0, 0)};
        QCOMPARE(ActionDocument::write(frames), QString::fromLatin1(expected));
        QCOMPARE(ActionDocument::write({}), QStringLiteral("{\n    \"Actions\": []\n}"));
        QCOMPARE(ActionDocument::write({plain(-1, -1)}), QStringLiteral("{\n    \"Actions\": [\n        {\n"
                                                                        "            \"Duration\": -1,\n"
                                                                        "            \"Servos\": [\n"
                                                                        "                -1,\n                -1,\n"
                                                                        "                -1,\n                -1,\n"
                                                                        "                -1,\n                -1,\n"
                                                                        "                -1,\n                -1\n"
                                                                        "            ]\n        }\n    ]\n}"));
    }

    // Pins the cost of one more frame, which holds only while the duration and all servos have
    // four digits; each digit more or less changes it by one.
    void furtherFourDigitFrameAdds264Characters()
    {
        const QList<ActionInfo> one{ActionInfo()};
        const QList<ActionInfo> two{ActionInfo(), plain(2000, 1234)};
        // The block has lines of 10, 30 and 24 characters, seven servo lines of 22, the last of
        // 21, then 14 and 9: 262 in all. The separating comma and line feed bring it to 264.
        QCOMPARE(ActionDocument::write(two).size() - ActionDocument::write(one).size(), 264);
    }

    // The frames include both 64-bit limits and both int limits, so a loss of precision or a
    // narrower type on either way breaks the round trip.
    void readsBackWhatItWrote()
    {
        const QList<ActionInfo> frames{plain(1000, 1500), frame(-7, {INT_MIN, INT_MAX, 0, 1, 2, 3, 4, 5}),
                                       frame(INT64_MAX, {9, 8, 7, 6, 5, 4, 3, 2}), plain(INT64_MIN, -1)};
        // The bytes are kept in a named variable because read() is given a pointer into them; the
        // buffer has to live through that call.
        const QByteArray text = ActionDocument::write(frames).toUtf8();
        const auto result = ActionDocument::read({text.constData(), std::size_t(text.size())});
        QVERIFY(result.ok());
        QCOMPARE(result.frames, frames);
    }

    void readsAcceptedDocuments_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<ActionInfo>>("frames");

        // An empty array is a valid document with no frames, not an error.
        QTest::newRow("empty actions") << QByteArray(R"({"Actions": []})") << QList<ActionInfo>{};
        QTest::newRow("compact") << QByteArray(R"({"Actions":[{"Duration":30,"Servos":[1,2,3,4,5,6,7,8]}]})")
                                 << QList<ActionInfo>{frame(30, {1, 2, 3, 4, 5, 6, 7, 8})};
        // Members may come in any order and unknown ones are ignored, both at the top level and
        // inside a frame.
        QTest::newRow("members reversed, extra member")
            << QByteArray(R"({"Other": 1, "Actions": [{"Servos": [0,0,0,0,0,0,0,0], "Note": "x", "Duration": 0}]})")
            << QList<ActionInfo>{plain(0, 0)};
        // The three bytes EF BB BF before the first brace are accepted. In the literal the last
        // hex escape ends at the brace because that is not a hex digit.
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF{\"Actions\": [{\"Duration\": 5, \"Servos\": [1,1,1,1,1,1,1,1]}]}")
            << QList<ActionInfo>{plain(5, 1)};
        QTest::newRow("largest 64-bit duration")
            << QByteArray(R"({"Actions": [{"Duration": 9223372036854775807, "Servos": [0,0,0,0,0,0,0,0]}]})")
            << QList<ActionInfo>{plain(INT64_MAX, 0)};
        // A member named twice counts as the last one, as in a parsed tree.
        QTest::newRow("Actions twice, the last counts")
            << QByteArray(
                   R"({"Actions": [{"Duration": 1.5}], "Actions": [{"Duration": 2, "Servos": [2,2,2,2,2,2,2,2]}]})")
            << QList<ActionInfo>{plain(2, 2)};
        // The first Duration and the first Servos would each be refused, but later ones replace
        // them. A frame can therefore be judged only once all its members have been read.
        QTest::newRow("Duration and Servos twice")
            << QByteArray(
                   R"({"Actions": [{"Duration": "x", "Servos": [1], "Duration": 7, "Servos": [3,3,3,3,3,3,3,3]}]})")
            << QList<ActionInfo>{plain(7, 3)};
        // The names count only at their own level: the Actions inside Meta and the Duration inside
        // Note must not replace the real ones.
        QTest::newRow("nested members elsewhere")
            << QByteArray(
                   R"({"Meta": {"Actions": 5, "list": [[1], {"Servos": []}]}, "Actions": [)"
                   R"({"Note": {"Duration": [1]}, "Duration": 4, "Servos": [4,4,4,4,4,4,4,4], "More": [[[]]]}]})")
            << QList<ActionInfo>{plain(4, 4)};
    }

    void readsAcceptedDocuments()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<ActionInfo>, frames);
        const auto result = ActionDocument::read({text.constData(), std::size_t(text.size())});
        QCOMPARE(result.error, ActionDocument::ReadResult::None);
        QCOMPARE(result.frames, frames);
    }

    // The expected frame number counts from 1; it is 0 when the error concerns the document as a
    // whole.
    void refusesDocumentsThatDoNotFit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<ActionDocument::ReadResult::Error>("error");
        QTest::addColumn<int>("badFrame");

        using R = ActionDocument::ReadResult;
        const QByteArray good = R"({"Duration": 1000, "Servos": [1500,1500,1500,1500,1500,1500,1500,1500]})";
        // Puts the tested frame after a good one, so a bad frame is reported as number 2 and the
        // good one before it must not appear in the result.
        auto actions = [&](const QByteArray &second) {
            return QByteArray(R"({"Actions": [)") + good + ", " + second + "]}";
        };

        QTest::newRow("empty text") << QByteArray() << R::NotJson << 0;
        QTest::newRow("not json") << QByteArray("Actions: none") << R::NotJson << 0;
        // The frame itself is complete, but the array and the object are never closed.
        QTest::newRow("cut short") << QByteArray(R"({"Actions": [)") + good << R::NotJson << 0;
        QTest::newRow("trailing garbage") << QByteArray(R"({"Actions": []} x)") << R::NotJson << 0;
        // The explicit length is needed because QByteArray would otherwise stop at the NUL: 15
        // characters of document, the NUL, a blank and the x make 18.
        QTest::newRow("NUL then garbage") << QByteArray("{\"Actions\": []}\0 x", 18) << R::NotJson << 0;
        // The text after the NUL looks like a second, bad frame. The answer must be NotJson, not
        // BadFrame 2, since the document ended before it.
        QTest::newRow("NUL then a frame that does not fit")
            << QByteArray(R"({"Actions": [)") + good + QByteArray("]}\0, {\"Duration\": 1.5}]}", 24) << R::NotJson << 0;
        QTest::newRow("NUL at the end") << QByteArray("{\"Actions\": []}\0", 16) << R::NotJson << 0;
        // Valid JSON of the wrong shape is told apart from text that is not JSON at all.
        QTest::newRow("top level array") << QByteArray("[]") << R::NoActions << 0;
        // Member names are case-sensitive.
        QTest::newRow("no Actions member") << QByteArray(R"({"actions": []})") << R::NoActions << 0;
        QTest::newRow("Actions not an array") << QByteArray(R"({"Actions": {}})") << R::NoActions << 0;
        QTest::newRow("frame not an object") << actions("[1000]") << R::BadFrame << 2;
        QTest::newRow("missing Duration") << actions(R"({"Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("missing Servos") << actions(R"({"Duration": 1})") << R::BadFrame << 2;
        // The value is whole, but the form decides: a number with a point or an exponent is
        // refused even when it equals an integer.
        QTest::newRow("Duration with a point")
            << actions(R"({"Duration": 1000.0, "Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("Duration in exponent form")
            << actions(R"({"Duration": 1e3, "Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("Duration as text")
            << actions(R"({"Duration": "1000", "Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        // One more than INT64_MAX still fits an unsigned 64-bit number, while the next row exceeds
        // that range too. Both must be refused, not wrapped or rounded.
        QTest::newRow("Duration beyond 64 bits")
            << actions(R"({"Duration": 9223372036854775808, "Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("Duration far beyond 64 bits")
            << actions(R"({"Duration": 99999999999999999999999, "Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        // 2147483648 is one more than INT_MAX and would fit a duration, so servos need their own,
        // narrower range check.
        QTest::newRow("servo beyond int")
            << actions(R"({"Duration": 1, "Servos": [1,1,1,2147483648,1,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("servo below int") << actions(R"({"Duration": 1, "Servos": [1,1,1,1,1,1,1,-2147483649]})")
                                         << R::BadFrame << 2;
        QTest::newRow("servo with a point")
            << actions(R"({"Duration": 1, "Servos": [1,1,1,1,1.5,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("servo null") << actions(R"({"Duration": 1, "Servos": [1,1,1,1,null,1,1,1]})") << R::BadFrame
                                    << 2;
        QTest::newRow("seven servos") << actions(R"({"Duration": 1, "Servos": [1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        QTest::newRow("nine servos") << actions(R"({"Duration": 1, "Servos": [1,1,1,1,1,1,1,1,1]})") << R::BadFrame
                                     << 2;
        QTest::newRow("Servos not an array") << actions(R"({"Duration": 1, "Servos": 1500})") << R::BadFrame << 2;
        // The inner array must neither supply the fourth value nor end the Servos list early.
        QTest::newRow("servo an array") << actions(R"({"Duration": 1, "Servos": [1,1,1,[1],1,1,1,1]})") << R::BadFrame
                                        << 2;
        QTest::newRow("servo an object") << actions(R"({"Duration": 1, "Servos": [1,1,1,{},1,1,1,1]})") << R::BadFrame
                                         << 2;
        QTest::newRow("Duration an array")
            << actions(R"({"Duration": [1], "Servos": [1,1,1,1,1,1,1,1]})") << R::BadFrame << 2;
        // The last member counts even when it is the bad one, the reverse of the accepted case
        // with duplicates.
        QTest::newRow("a good Duration replaced by a bad one")
            << actions(R"({"Duration": 1, "Servos": [1,1,1,1,1,1,1,1], "Duration": null})") << R::BadFrame << 2;
        QTest::newRow("Actions twice, the last no array")
            << QByteArray(R"({"Actions": [)") + good + R"(], "Actions": 3})" << R::NoActions << 0;
        // Counting starts again with the second array: the 5 is its second frame, although it is
        // the third element in the text.
        QTest::newRow("Actions twice, the last with a bad frame")
            << QByteArray(R"({"Actions": [)") + good + R"(], "Actions": [)" + good + R"(, 5]})" << R::BadFrame << 2;
        // The number is that of the bad frame, 3, even though a good frame follows it.
        QTest::newRow("frame an array among objects")
            << QByteArray(R"({"Actions": [)") + good + ", " + good + R"(, [], )" + good + "]}" << R::BadFrame << 3;
        QTest::newRow("first frame bad") << QByteArray(R"({"Actions": [{"Duration": 1, "Servos": []}, )") + good + "]}"
                                         << R::BadFrame << 1;
    }

    void refusesDocumentsThatDoNotFit()
    {
        QFETCH(QByteArray, text);
        QFETCH(ActionDocument::ReadResult::Error, error);
        QFETCH(int, badFrame);
        const auto result = ActionDocument::read({text.constData(), std::size_t(text.size())});
        QCOMPARE(result.error, error);
        QCOMPARE(result.badFrame, badFrame);
        // Reading is all or nothing: good frames ahead of a bad one are not handed out.
        QVERIFY(result.frames.isEmpty());
    }

    // Where reads is false the 0 in the value column is never compared.
    void readsDurationField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<qlonglong>("value");

        QTest::newRow("plain") << QStringLiteral("1000") << true << 1000LL;
        // Leading zeros do not make the number octal: 0012 is 12, not 10.
        QTest::newRow("leading zeros") << QStringLiteral("0012") << true << 12LL;
        QTest::newRow("zero") << QStringLiteral("0") << true << 0LL;
        // The cast gives the value the exact type of the column; INT64_MAX can be a plain long,
        // which is a different type even at the same size.
        QTest::newRow("largest") << QStringLiteral("9223372036854775807") << true << qlonglong(INT64_MAX);
        QTest::newRow("one past largest") << QStringLiteral("9223372036854775808") << false << 0LL;
        QTest::newRow("many digits") << QStringLiteral("123456789012345678901234567890") << false << 0LL;
        QTest::newRow("empty") << QString() << false << 0LL;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0LL;
        QTest::newRow("digits then letters") << QStringLiteral("12a") << false << 0LL;
        QTest::newRow("decimal point") << QStringLiteral("1.5") << false << 0LL;
        // The magnitude is one more than INT64_MAX, so reading the digits as a positive 64-bit
        // number and negating it afterwards would fail here.
        QTest::newRow("smallest") << QStringLiteral("-9223372036854775808") << true << qlonglong(INT64_MIN);
        QTest::newRow("one below smallest") << QStringLiteral("-9223372036854775809") << false << 0LL;
        QTest::newRow("plus sign") << QStringLiteral("+25") << true << 25LL;
        QTest::newRow("negative zero") << QStringLiteral("-0") << true << 0LL;
        // U+2212, the typographic minus, counts like a hyphen. The escape takes exactly four hex
        // digits, so the final 5 is the number.
        QTest::newRow("minus sign character") << QStringLiteral("\u22125") << true << -5LL;
        QTest::newRow("blanks around") << QStringLiteral(" \t12\r\n") << true << 12LL;
        // Trimming covers Unicode spaces too, here U+00A0 in front and U+3000 behind.
        QTest::newRow("no-break and ideographic spaces") << QStringLiteral("\u00a012\u3000") << true << 12LL;
        QTest::newRow("only blanks") << QStringLiteral("  ") << false << 0LL;
        QTest::newRow("blank inside") << QStringLiteral("1 2") << false << 0LL;
        QTest::newRow("blank after sign") << QStringLiteral("- 1") << false << 0LL;
        QTest::newRow("sign alone") << QStringLiteral("+") << false << 0LL;
        QTest::newRow("minus sign character alone") << QStringLiteral("\u2212") << false << 0LL;
        QTest::newRow("two signs") << QStringLiteral("+-1") << false << 0LL;
        QTest::newRow("minus and minus sign character") << QStringLiteral("-\u22121") << false << 0LL;
        // Only the digits 0 to 9 count; Unicode has further decimal digits, such as this one and
        // the next, and they are refused.
        QTest::newRow("fullwidth digit") << QStringLiteral("\uff11") << false << 0LL;
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0661") << false << 0LL;
        QTest::newRow("hexadecimal") << QStringLiteral("0x10") << false << 0LL;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0LL;
        QTest::newRow("group separator") << QStringLiteral("1,000") << false << 0LL;
        // The length of 2 keeps the NUL in the string; without it the text would be a plain 1,
        // which reads.
        QTest::newRow("NUL after digits") << QString::fromLatin1("1\0", 2) << false << 0LL;
    }

    void readsDurationField()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(qlonglong, value);
        const std::optional<std::int64_t> result = readDurationText(text);
        QCOMPARE(result.has_value(), reads);
        // A failed comparison above returns from the test, so the optional is dereferenced only
        // when it holds a value.
        if (reads)
            QCOMPARE(qlonglong(*result), value);
    }

    // Durations are summed in milliseconds and shown as seconds with exactly three decimals: 1000
    // + 1500 gives 2500, hence 2.500s.
    void formatsTotal_data()
    {
        QTest::addColumn<QList<ActionInfo>>("frames");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << QList<ActionInfo>{} << QStringLiteral("0.000s");
        QTest::newRow("1000 + 1500") << QList<ActionInfo>{plain(1000, 0), plain(1500, 0)} << QStringLiteral("2.500s");
        QTest::newRow("1 ms") << QList<ActionInfo>{plain(1, 0)} << QStringLiteral("0.001s");
        QTest::newRow("999 ms") << QList<ActionInfo>{plain(999, 0)} << QStringLiteral("0.999s");
        QTest::newRow("large") << QList<ActionInfo>{plain(123456789, 0)} << QStringLiteral("123456.789s");
        // Dividing -1 by 1000 gives a whole part of 0, which carries no sign, so the minus has to
        // come from the total itself.
        QTest::newRow("negative") << QList<ActionInfo>{plain(-1, 0)} << QStringLiteral("-0.001s");
        QTest::newRow("cancelling") << QList<ActionInfo>{plain(-2500, 0), plain(2500, 0)} << QStringLiteral("0.000s");
        // Beyond what a double holds exactly, and beyond 64 bits.
        QTest::newRow("9007199254740993 ms")
            << QList<ActionInfo>{plain(9007199254740993LL, 0)} << QStringLiteral("9007199254740.993s");
        // Twice 9223372036854775807 is 18446744073709551614, which a signed 64-bit sum cannot
        // hold.
        QTest::newRow("past 64 bits") << QList<ActionInfo>{plain(INT64_MAX, 0), plain(INT64_MAX, 0)}
                                      << QStringLiteral("18446744073709551.614s");
        QTest::newRow("most negative") << QList<ActionInfo>{plain(INT64_MIN, 0)}
                                       << QStringLiteral("-9223372036854775.808s");
        QTest::newRow("small mixed") << QList<ActionInfo>{plain(1500, 0), plain(-200, 0), plain(37, 0)}
                                     << QStringLiteral("1.337s");
        QTest::newRow("-999 ms") << QList<ActionInfo>{plain(-999, 0)} << QStringLiteral("-0.999s");
        QTest::newRow("-1000 ms") << QList<ActionInfo>{plain(-1000, 0)} << QStringLiteral("-1.000s");
        QTest::newRow("three times the largest")
            << QList<ActionInfo>{plain(INT64_MAX, 0), plain(INT64_MAX, 0), plain(INT64_MAX, 0)}
            << QStringLiteral("27670116110564327.421s");
        // The total is exactly minus 2 to the power 64, which would wrap to 0 in 64-bit
        // arithmetic.
        QTest::newRow("twice the smallest")
            << QList<ActionInfo>{plain(INT64_MIN, 0), plain(INT64_MIN, 0)} << QStringLiteral("-18446744073709551.616s");
        QTest::newRow("extremes mixed") << QList<ActionInfo>{plain(INT64_MIN, 0), plain(INT64_MIN, 0),
                                                             plain(INT64_MAX, 0), plain(5, 0)}
                                        << QStringLiteral("-9223372036854775.804s");
        // The running sum leaves the 64-bit range and returns: the two largest give
        // 18446744073709551614, the two smallest take away 18446744073709551616, and -2 ms
        // remains.
        QTest::newRow("carries up and back down")
            << QList<ActionInfo>{plain(INT64_MAX, 0), plain(INT64_MAX, 0), plain(INT64_MIN, 0), plain(INT64_MIN, 0)}
            << QStringLiteral("-0.002s");
        // A thousand frames cancel the division by 1000, so the seconds show the 64-bit limit
        // itself with zero decimals, far beyond what a sum of a few frames reaches.
        QList<ActionInfo> smallest;
        QList<ActionInfo> largest;
        for (int i = 0; i < 1000; ++i) {
            smallest << plain(INT64_MIN, 0);
            largest << plain(INT64_MAX, 0);
        }
        QTest::newRow("a thousand times the smallest") << smallest << QStringLiteral("-9223372036854775808.000s");
        QTest::newRow("a thousand times the largest") << largest << QStringLiteral("9223372036854775807.000s");
    }

    void formatsTotal()
    {
        QFETCH(QList<ActionInfo>, frames);
        QFETCH(QString, expected);
        QCOMPARE(totalDurationText(frames), expected);
    }
};

// Supplies main(). The moc output is included below because the class with Q_OBJECT is defined in
// this source file, not in a header.
QTEST_MAIN(TestActionDocument)
#include "tst_actiondocument.moc"
