// Whole numbers and the total duration. The input is read twice: as text, where the
// strict parser and the duration field must agree with Qt's own number reading, and as a
// list of 64-bit durations, whose total must match a 128-bit sum.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/document/actiondocument.h"
#include "core/console/wholenumber.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

void checkText(const QString &text)
{
    const bool shaped = isWholeNumberText(text);
    bool ok = false;
    const int asInt = text.toInt(&ok);
    const std::optional<int> parsedInt = wholeNumber<int>(text);
    FUZZ_CHECK(parsedInt.has_value() == (shaped && ok));
    FUZZ_CHECK(!parsedInt || *parsedInt == asInt);

    const qlonglong asLong = text.toLongLong(&ok);
    const std::optional<std::int64_t> parsedLong = wholeNumber<std::int64_t>(text);
    FUZZ_CHECK(parsedLong.has_value() == (shaped && ok));
    FUZZ_CHECK(!parsedLong || *parsedLong == asLong);

    // The duration field allows any blanks around the number and U+2212 MINUS SIGN for
    // "-"; Qt reads neither, so Qt is given the text in plain form.
    QString plain = text.trimmed();
    if (plain.startsWith(QChar(0x2212)))
        plain[0] = QLatin1Char('-');
    const qlonglong plainLong = plain.toLongLong(&ok);
    // Qt 6.4 reads a number up to an embedded NUL and ignores the rest.
    ok = ok && !plain.contains(QChar(0));
    const std::optional<std::int64_t> duration = readDurationText(text);
    FUZZ_CHECK(duration.has_value() == ok);
    FUZZ_CHECK(!duration || *duration == plainLong);
}

#ifdef __SIZEOF_INT128__
QString expectedTotal(const QList<ActionInfo> &frames)
{
    __int128 total = 0;
    for (const ActionInfo &frame : frames)
        total += frame.duration;
    const bool negative = total < 0;
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(total) : total;
    const int millis = int(magnitude % 1000);
    magnitude /= 1000;
    std::string seconds;
    do {
        seconds.insert(seconds.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03ds", millis);
    return QString::fromLatin1(((negative ? "-" : "") + seconds + fraction).c_str());
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkText(fuzzText(data, size));

    QList<ActionInfo> frames;
    for (std::size_t at = 0; at + sizeof(std::int64_t) <= size; at += sizeof(std::int64_t)) {
        ActionInfo frame;
        std::memcpy(&frame.duration, data + at, sizeof frame.duration);
        frames << frame;
    }
    const QString total = totalDurationText(frames);
#ifdef __SIZEOF_INT128__
    FUZZ_CHECK(total == expectedTotal(frames));
#else
    FUZZ_CHECK(total.endsWith(QLatin1Char('s')));
#endif
    return 0;
}
