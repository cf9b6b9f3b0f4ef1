#pragma once

#include <QList>
#include <QString>

#include <optional>

// The computer's copies of robots' calibrations: for each robot's name its eight offsets and
// its angle offset, and for each port the name of the robot last calibrated there. One JSON
// file in the given folder, replaced whole on every change; names are keys inside it, never
// parts of a path.
class CalibrationStore
{
public:
    explicit CalibrationStore(const QString &folder);
    // The folder of the user's application data.
    static QString defaultFolder();

    QString fileName() const;
    // Nine values (eight offsets, then the angle offset); false when the file could not be written.
    bool save(const QString &robotName, const QString &port, const QList<int> &offsets);
    std::optional<QList<int>> offsetsOf(const QString &robotName) const;
    // The robot last calibrated on port; empty when none.
    QString robotOnPort(const QString &port) const;

private:
    QString m_folder;
};
