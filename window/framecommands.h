#pragma once

#include <QList>
#include <QStringList>
#include <QUndoCommand>

#include <functional>

#include "core/document/actioninfo.h"

class FrameDocument;

// The edits of the frame table as undo steps. Each holds what it needs to go both ways and
// changes the frames only through the document, so the table, the totals and the
// modified state follow by themselves.
class FrameCommand : public QUndoCommand
{
public:
    // What the step did, named in the undo and redo actions in the current language.
    enum class Kind {
        Add,
        Insert,
        Update,
        Delete,
        DeleteAll,
        MoveUp,
        MoveDown,
        Duration,
        Open,
        Append,
        Paste,
        Cut,
        Duplicate,
        Mirror,
        Load,
        Restore,
        Gait,
        Smooth,
        Speed,
        SetDurations,
        ServoValue,
        New,
    };

    FrameCommand(FrameDocument &document, Kind kind);

    Kind kind() const { return m_kind; }
    // The row to show as current after redo() and after undo(); -1 leaves the view alone.
    int rowAfterRedo() const { return m_rowAfterRedo; }
    int rowAfterUndo() const { return m_rowAfterUndo; }
    void setRows(int afterUndo, int afterRedo);

protected:
    FrameDocument &m_document;

private:
    Kind m_kind;
    int m_rowAfterUndo = -1;
    int m_rowAfterRedo = -1;
};

// Frames inserted at row (texts: their duration texts; empty means their numbers).
class InsertRowsCommand : public FrameCommand
{
public:
    InsertRowsCommand(FrameDocument &document, Kind kind, int row, const QList<ActionInfo> &frames,
                      const QStringList &texts = {});
    void redo() override;
    void undo() override;

private:
    int m_row;
    QList<ActionInfo> m_frames;
    QStringList m_texts;
};

// A contiguous stretch of rows as the document holds them: frames and their texts.
struct RowRun
{
    int row = 0;
    QList<ActionInfo> frames;
    QStringList texts;
};

// Removes the given rows, which need not be next to each other.
class RemoveRowsCommand : public FrameCommand
{
public:
    RemoveRowsCommand(FrameDocument &document, Kind kind, const QList<int> &rows);
    void redo() override;
    void undo() override;

private:
    QList<RowRun> m_runs;
};

// Rewrites the given rows with new frames (update, mirror); texts: as in InsertRowsCommand.
class ReplaceRowsCommand : public FrameCommand
{
public:
    ReplaceRowsCommand(FrameDocument &document, Kind kind, const QList<int> &rows, const QList<ActionInfo> &frames,
                       const QStringList &texts = {});
    void redo() override;
    void undo() override;

private:
    QList<RowRun> m_before;
    QList<RowRun> m_after;
};

// A duration typed into the table. Further edits of the same row's duration right after
// it merge into one step.
class SetDurationCommand : public FrameCommand
{
public:
    static constexpr int commandId = 1;

    SetDurationCommand(FrameDocument &document, int row, std::int64_t duration, const QString &text);
    void redo() override;
    void undo() override;
    int id() const override { return commandId; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    int m_row;
    std::int64_t m_oldDuration;
    QString m_oldText;
    std::int64_t m_newDuration;
    QString m_newText;
};

// Swaps two rows (a move up or down).
class SwapRowsCommand : public FrameCommand
{
public:
    SwapRowsCommand(FrameDocument &document, Kind kind, int a, int b);
    void redo() override;
    void undo() override;

private:
    int m_a;
    int m_b;
    RowRun m_rowA;
    RowRun m_rowB;
};

// Replaces every frame (open, append, delete all, restore). applied runs after each redo
// (true) and undo (false): the window restores the file the frames belong to.
class ResetFramesCommand : public FrameCommand
{
public:
    ResetFramesCommand(FrameDocument &document, Kind kind, const QList<ActionInfo> &frames,
                       const QStringList &texts = {}, std::function<void(bool redone)> applied = {});
    void redo() override;
    void undo() override;

private:
    QList<ActionInfo> m_oldFrames;
    QStringList m_oldTexts;
    QList<ActionInfo> m_newFrames;
    QStringList m_newTexts;
    std::function<void(bool)> m_applied;
};

// Replaces the rows first..first + count - 1 by frames, which may be more or fewer (a
// smoothing, which adds steps between frames); texts as in InsertRowsCommand.
class SpliceRowsCommand : public FrameCommand
{
public:
    SpliceRowsCommand(FrameDocument &document, Kind kind, int first, int count, const QList<ActionInfo> &frames,
                      const QStringList &texts = {});
    void redo() override;
    void undo() override;

private:
    static void splice(FrameDocument &document, const RowRun &from, const RowRun &to);

    RowRun m_before;
    RowRun m_after;
};
