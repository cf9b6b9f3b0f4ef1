#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/document/actioninfo.h"

// The group being edited: its frames, each row's duration text as it was typed, and the
// marked row (the frame shown as current). Every change of the frames goes through
// here and is announced, so that views, undo and the modified state follow by
// themselves. Knows no widget.
class FrameDocument : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int count() const { return m_frames.size(); }
    bool isEmpty() const { return m_frames.isEmpty(); }
    const QList<ActionInfo> &frames() const { return m_frames; }
    const ActionInfo &frame(int row) const { return m_frames.at(row); }
    // The duration as the user typed it (a loaded frame: its number).
    QString durationText(int row) const { return m_texts.at(row); }
    QStringList durationTexts() const { return m_texts; }
    bool isRow(int row) const { return row >= 0 && row < m_frames.size(); }

    // The marked row, or -1. Not a change of the frames.
    int markedRow() const { return m_markedRow; }
    void setMarkedRow(int row);

    // ---- changes ----
    // texts: the duration texts of the frames; empty means their numbers.
    void insertFrames(int row, const QList<ActionInfo> &frames, const QStringList &texts = {});
    void removeFrames(int row, int count);
    void updateFrame(int row, const ActionInfo &frame, const QString &durationText);
    void setDuration(int row, std::int64_t duration, const QString &durationText);
    // Rewrites the rows from row on with frames (a mirror, an undone mirror); texts as in insertFrames.
    void replaceFrames(int row, const QList<ActionInfo> &frames, const QStringList &texts = {});
    // Swaps two rows (a move up or down); both then show their stored numbers.
    void swapFrames(int a, int b);
    // Replaces every frame (open, delete all).
    void resetFrames(const QList<ActionInfo> &frames, const QStringList &texts = {});

    void append(const ActionInfo &frame, const QString &durationText)
    {
        insertFrames(count(), {frame}, {durationText});
    }
    void clear() { resetFrames({}); }

    // The document text of the frames, as saved and uploaded.
    QString documentText() const;

Q_SIGNALS:
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void framesChanged(int first, int last);
    void aboutToReset();
    void wasReset();
    void markedRowChanged(int previous, int row);
    // After every change of the frames, whatever its kind.
    void changed();

private:
    static QStringList textsOf(const QList<ActionInfo> &frames, const QStringList &texts);

    QList<ActionInfo> m_frames;
    QStringList m_texts;
    int m_markedRow = -1;
};
