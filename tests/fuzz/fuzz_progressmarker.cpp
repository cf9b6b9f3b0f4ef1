// The run's progress marker: a row is -1 or a row a table can have, and it is the frame
// number minus one exactly when that number is between 1 and INT_MAX.

#include <QRegularExpression>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/console/progressmarker.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString read = fuzzText(data, size);
    const ProgressMarker marker = parseProgressMarker(read);
    FUZZ_CHECK(marker.row == -1 || (marker.row >= 0 && marker.row < INT_MAX));

    const int open = read.indexOf(QLatin1String("$$>"));
    const int close = read.indexOf(QLatin1String("<$$"));
    if (open < 0 || close < 0) {
        FUZZ_CHECK(marker.kind == ProgressMarker::None);
        return 0;
    }
    const QString text = close > open + 3 ? read.mid(open + 3, close - open - 3) : QString();
    switch (marker.kind) {
    case ProgressMarker::End:
        FUZZ_CHECK(text == QLatin1String("end"));
        FUZZ_CHECK(marker.row == -1);
        break;
    case ProgressMarker::Frame: {
        FUZZ_CHECK(number.match(text.trimmed()).hasMatch());
        bool ok = false;
        const qlonglong frame = text.trimmed().toLongLong(&ok);
        FUZZ_CHECK(marker.row == (ok && frame >= 1 && frame <= INT_MAX ? int(frame - 1) : -1));
        break;
    }
    case ProgressMarker::None:
        FUZZ_CHECK(text != QLatin1String("end") && !number.match(text.trimmed()).hasMatch());
        FUZZ_CHECK(marker.row == -1);
        break;
    }
    return 0;
}
