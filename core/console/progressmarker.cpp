/*
 * Finds the "$$>...<$$" markers in console text and turns each into a frame row or the end of the
 * run. Both parsers leave the meaning of the enclosed text to markerOfText(); they differ in how
 * they search. No state is kept between calls.
 */
#include "core/console/progressmarker.h"

#include "core/console/wholenumber.h"

namespace {

const QString open = QStringLiteral("$$>");
const QString close = QStringLiteral("<$$");

// The marker that the text between "$$>" and "<$$" stands for.
ProgressMarker markerOfText(const QString &text)
{
    ProgressMarker marker;
    if (text == QLatin1String("end")) {
        marker.kind = ProgressMarker::End;
        return marker;
    }

    // Spaces around a number are accepted, while "end" must match exactly. " 12 " gives row 11.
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

} // namespace

// Both searches begin at the start of the read, so a stray "<$$" ahead of the first "$$>" counts
// as the end and leaves an empty text.
ProgressMarker parseProgressMarker(const QString &read)
{
    const int start = read.indexOf(open);
    if (start < 0)
        return {};
    const int end = read.indexOf(close);
    if (end < 0)
        return {};
    const int textFrom = start + open.size();
    return markerOfText(end > textFrom ? read.mid(textFrom, end - textFrom) : QString());
}

QList<ProgressMarker> parseProgressMarkers(const QString &read)
{
    QList<ProgressMarker> markers;
    int from = 0;
    while (true) {
        const int start = read.indexOf(open, from);
        if (start < 0)
            break;
        const int textFrom = start + open.size();
        // The search for the end starts behind the opening, so an earlier "<$$" is ignored here.
        const int end = read.indexOf(close, textFrom);
        if (end < 0)
            break;
        const ProgressMarker marker = markerOfText(read.mid(textFrom, end - textFrom));
        if (marker.kind != ProgressMarker::None)
            markers << marker;
        // Goes on after the closing mark: "$$>1<$$$$>end<$$" gives row 0 and then End.
        from = end + close.size();
    }
    return markers;
}
