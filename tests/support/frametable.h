#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

#include "core/document/actioninfo.h"

class MainWindow;
class QAction;

// The frame table as the user sees it and saves it, and the ways a test drives it.
using Servos = std::array<int, ActionInfo::servoCount>;

// The values a frame of this duration gets: in every servo's slider range (1100 to 1900),
// not symmetric.
Servos servosFor(qint64 duration);
ActionInfo frameOf(qint64 duration, const Servos &servos);
ActionInfo frameOf(qint64 duration);

void setSliders(MainWindow &w, const Servos &values);
// Adds frames through the Add button; text: the duration field's text for each.
void addFrames(MainWindow &w, const QList<qint64> &durations);
void addTypedFrames(MainWindow &w, const QStringList &durationTexts);

// What a step must bring back: every cell's text (not the marker) and the saved bytes.
struct TableState
{
    QList<QStringList> cells;
    QByteArray saved;
    bool operator==(const TableState &other) const { return cells == other.cells && saved == other.saved; }
    bool operator!=(const TableState &other) const { return !(*this == other); }
};
TableState tableState(const MainWindow &w);
QString describe(const TableState &state);

QList<qint64> durations(const MainWindow &w);
// The rows whose marker cell shows the marker.
QList<int> markedRows(const MainWindow &w);
QList<int> selectedRows(const MainWindow &w);
// Selects exactly these rows, the first one current, as ctrl-clicks would.
void selectTableRows(MainWindow &w, const QList<int> &rows);

QAction *windowAction(const MainWindow &w, const char *objectName);

void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);
