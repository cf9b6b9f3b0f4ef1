#pragma once

#include <QList>
#include <QString>

// What one read of the console during an online run says about the run's progress.
// Only the first "$$>" and the first "<$$" of the read count; a marker split across
// reads is not seen.
struct ProgressMarker
{
    enum Kind { None, Frame, End };
    Kind kind = None;
    // Frame: the table row of the frame the robot reached (its number minus one). A
    // number of no row (zero, negative, or too large for a row) gives -1, which lies
    // outside every table; any other row is in [0, INT_MAX).
    int row = -1;
};

ProgressMarker parseProgressMarker(const QString &read);

// Every complete marker of one read, in order: a console that reports short frames
// quickly prints several markers, the end among them, before the read falls quiet.
QList<ProgressMarker> parseProgressMarkers(const QString &read);
