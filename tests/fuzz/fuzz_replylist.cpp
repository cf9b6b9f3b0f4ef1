// The reply list against a reading of the same reply built from Qt's own pieces.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/console/replylist.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

// Returns the numbers between the first '[' and the first ']', or nothing when a single piece is
// bad. "[1, 2]" gives "1, 2" between the brackets and so the list 1, 2.
std::optional<QList<int>> expectedList(const QString &reply)
{
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const int open = reply.indexOf(QLatin1Char('['));
    const int close = reply.indexOf(QLatin1Char(']'));
    // A missing ']' gives close -1, which is below any valid open, so this test covers that case
    // too.
    if (open < 0 || close < open)
        return std::nullopt;
    QList<int> values;
    // Splitting empty text gives one empty piece, so "[]" fails the number pattern below and
    // yields nothing, not an empty list.
    for (const QString &piece : reply.mid(open + 1, close - open - 1).split(QStringLiteral(", "))) {
        const QString trimmed = piece.trimmed();
        bool ok = false;
        const int value = trimmed.toInt(&ok);
        // The pattern accepts digits of any length; ok then rejects values outside int, such as
        // 2147483648.
        if (!number.match(trimmed).hasMatch() || !ok)
            return std::nullopt;
        values << value;
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString reply = fuzzText(data, size);
    const std::optional<QList<int>> values = replyList(reply);
    FUZZ_CHECK(values == expectedList(reply));
    return 0;
}
