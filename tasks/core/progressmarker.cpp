#include "tasks/core/progressmarker.h"

#include <limits>

ProgressMarker parseProgressMarker(const QString &read)
{
    static const QString open = QStringLiteral("$$>");
    static const QString close = QStringLiteral("<$$");

    ProgressMarker marker;
    const int start = read.indexOf(open);
    if (start < 0)
        return marker;
    const int end = read.indexOf(close);
    if (end < 0)
        return marker;
    const int textFrom = start + open.size();
    const QString text = end > textFrom ? read.mid(textFrom, end - textFrom) : QString();

    if (text == QLatin1String("end")) {
        marker.kind = ProgressMarker::End;
        return marker;
    }

    const QString number = text.trimmed();
    const int digitsFrom = (number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (number.size() <= digitsFrom)
        return marker;
    for (int i = digitsFrom; i < number.size(); ++i) {
        if (number.at(i) < QLatin1Char('0') || number.at(i) > QLatin1Char('9'))
            return marker;
    }
    marker.kind = ProgressMarker::Frame;
    bool ok = false;
    const qlonglong frame = number.toLongLong(&ok);
    if (ok && frame - 1 >= std::numeric_limits<int>::min() && frame - 1 <= std::numeric_limits<int>::max())
        marker.row = static_cast<int>(frame - 1);
    return marker;
}
