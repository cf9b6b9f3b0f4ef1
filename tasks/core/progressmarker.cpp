/*
 * Turns the first progress marker in console output into a marker value: "$$>12<$$" is a frame
 * with row 11, "$$>end<$$" the end. Output without both delimiters gives the default marker.
 */
#include "tasks/core/progressmarker.h"

#include "link/core/wholenumber.h"

ProgressMarker parseProgressMarker(const QString &read)
{
    static const QString open = QStringLiteral("$$>");
    static const QString close = QStringLiteral("<$$");

    ProgressMarker marker;
    const int start = read.indexOf(open);
    if (start < 0)
        return marker;
    // Searched from the start of the text, so a closing mark before the opening one leaves the
    // marker text empty.
    const int end = read.indexOf(close);
    if (end < 0)
        return marker;
    const int textFrom = start + open.size();
    const QString text = end > textFrom ? read.mid(textFrom, end - textFrom) : QString();

    // Compared before trimming, so "end" with spaces around it does not count.
    if (text == QLatin1String("end")) {
        marker.kind = ProgressMarker::End;
        return marker;
    }

    const QString number = text.trimmed();
    if (!isWholeNumberText(number))
        return marker;
    marker.kind = ProgressMarker::Frame;
    // Frames count from 1; a number of no row (zero, negative, beyond int) keeps -1.
    const std::optional<int> frame = wholeNumber<int>(number);
    if (frame && *frame >= 1)
        marker.row = *frame - 1;
    return marker;
}
