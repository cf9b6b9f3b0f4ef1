/*
 * Implements the edits of the frame list as undo commands. A constructor records the state before
 * and after but changes nothing; the undo stack calls redo() when the command is pushed, and
 * undo() and redo() in turn afterwards. Stored row numbers are therefore valid only while the
 * document is in the state the command left or found, which the stack's strict order provides.
 * Scattered rows are kept as RowRuns, ordered by row, so that each contiguous stretch needs one
 * call on the document.
 */
#include "window/framecommands.h"

#include <algorithm>

#include "core/document/framedocument.h"

namespace {

// Sorted, without repeats, only rows of the document.
QList<int> validRows(const FrameDocument &document, QList<int> rows)
{
    // std::unique drops only neighbouring repeats, so the sort has to come first. In a document of
    // 6 rows, {5, 2, 9, 2} becomes {2, 5}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&document](int row) { return !document.isRow(row); }),
               rows.end());
    return rows;
}

// The rows as runs of neighbours, with what the document holds there now.
QList<RowRun> runsOf(const FrameDocument &document, const QList<int> &sortedRows)
{
    QList<RowRun> runs;
    for (const int row : sortedRows) {
        // A run grows while the next row directly follows its last one. Rows 2, 3, 6 give a run at
        // 2 with two frames and, as 2 + 2 is not 6, a new run at 6. This relies on sorted rows
        // without repeats.
        if (runs.isEmpty() || runs.last().row + runs.last().frames.size() != row)
            runs.append(RowRun{row, {}, {}});
        runs.last().frames.append(document.frame(row));
        runs.last().texts.append(document.durationText(row));
    }
    return runs;
}

} // namespace

FrameCommand::FrameCommand(FrameDocument &document, Kind kind) : m_document(document), m_kind(kind) {}

void FrameCommand::setRows(int afterUndo, int afterRedo)
{
    // Mind the order of the arguments: undo first, then redo. Without this call both stay -1.
    m_rowAfterUndo = afterUndo;
    m_rowAfterRedo = afterRedo;
}

// ---- insert ----

InsertRowsCommand::InsertRowsCommand(FrameDocument &document, Kind kind, int row, const QList<ActionInfo> &frames,
                                     const QStringList &texts)
    : FrameCommand(document, kind), m_row(std::clamp(row, 0, document.count())), m_frames(frames), m_texts(texts)
{
}

void InsertRowsCommand::redo()
{
    m_document.insertFrames(m_row, m_frames, m_texts);
}

void InsertRowsCommand::undo()
{
    // Only the number of frames is needed here, since redo() put them in as one block at m_row.
    m_document.removeFrames(m_row, m_frames.size());
}

// ---- remove ----

RemoveRowsCommand::RemoveRowsCommand(FrameDocument &document, Kind kind, const QList<int> &rows)
    : FrameCommand(document, kind), m_runs(runsOf(document, validRows(document, rows)))
{
}

void RemoveRowsCommand::redo()
{
    // From the bottom up, so that each run's row is still where it was.
    for (auto run = m_runs.crbegin(); run != m_runs.crend(); ++run)
        m_document.removeFrames(run->row, run->frames.size());
}

void RemoveRowsCommand::undo()
{
    // From the top down, the reverse of redo(): once the upper runs are back, each lower run's row
    // number is right again. With runs at 2 (two frames) and 6, inserting at 6 first would put
    // that frame in the wrong place.
    for (const RowRun &run : qAsConst(m_runs))
        m_document.insertFrames(run.row, run.frames, run.texts);
}

// ---- replace ----

ReplaceRowsCommand::ReplaceRowsCommand(FrameDocument &document, Kind kind, const QList<int> &rows,
                                       const QList<ActionInfo> &frames, const QStringList &texts)
    : FrameCommand(document, kind)
{
    // rows and frames go together; rows need not be sorted.
    QList<std::pair<int, int>> order; // row, index into frames
    // Entries without a partner in the other list are ignored, and so are rows outside the
    // document.
    for (int i = 0; i < rows.size() && i < frames.size(); ++i) {
        if (document.isRow(rows.at(i)))
            order.append({rows.at(i), i});
    }
    // Pairs sort by row and then by index, so when a row is given twice the frame that came first
    // in the arguments is the one kept.
    std::sort(order.begin(), order.end());
    order.erase(
        std::unique(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
        order.end());
    QList<int> sorted;
    for (const auto &entry : qAsConst(order))
        sorted << entry.first;
    m_before = runsOf(document, sorted);
    // Counts through order across all runs: the runs, read one after another, list the same rows
    // in the same sequence. With rows {6, 2, 3}, order is (2,1), (3,2), (6,0), so row 2 gets
    // frames.at(1).
    int next = 0;
    for (const RowRun &run : qAsConst(m_before)) {
        RowRun after{run.row, {}, {}};
        for (int i = 0; i < run.frames.size(); ++i, ++next) {
            const int index = order.at(next).second;
            after.frames << frames.at(index);
            // The texts count only when there is one for each frame; otherwise the duration's
            // number serves as text.
            after.texts << (texts.size() == frames.size() ? texts.at(index)
                                                          : QString::number(frames.at(index).duration));
        }
        m_after << after;
    }
}

void ReplaceRowsCommand::redo()
{
    for (const RowRun &run : qAsConst(m_after))
        m_document.replaceFrames(run.row, run.frames, run.texts);
}

void ReplaceRowsCommand::undo()
{
    for (const RowRun &run : qAsConst(m_before))
        m_document.replaceFrames(run.row, run.frames, run.texts);
}

// ---- duration ----

SetDurationCommand::SetDurationCommand(FrameDocument &document, int row, std::int64_t duration, const QString &text)
    : FrameCommand(document, Kind::Duration), m_row(row), m_oldDuration(document.frame(row).duration),
      m_oldText(document.durationText(row)), m_newDuration(duration), m_newText(text)
{
    // Both ways lead back to the edited row.
    setRows(row, row);
}

void SetDurationCommand::redo()
{
    m_document.setDuration(m_row, m_newDuration, m_newText);
}

void SetDurationCommand::undo()
{
    m_document.setDuration(m_row, m_oldDuration, m_oldText);
}

bool SetDurationCommand::mergeWith(const QUndoCommand *other)
{
    // The stack offers only commands with the same id(), and in these commands only this class
    // returns commandId, which the cast depends on.
    const auto *next = static_cast<const SetDurationCommand *>(other);
    if (next->m_row != m_row || &next->m_document != &m_document)
        return false;
    // Only the new values are taken over. The old ones stay, so one undo goes back to before the
    // first of the merged edits: 100 to 200 and then 200 to 300 becomes 100 to 300.
    m_newDuration = next->m_newDuration;
    m_newText = next->m_newText;
    // Typed back to where it started: no step at all.
    setObsolete(m_newDuration == m_oldDuration && m_newText == m_oldText);
    return true;
}

// ---- swap ----

SwapRowsCommand::SwapRowsCommand(FrameDocument &document, Kind kind, int a, int b)
    : FrameCommand(document, kind), m_a(a),
      m_b(b), m_rowA{a, {document.frame(a)}, {document.durationText(a)}}, m_rowB{b,
                                                                                 {document.frame(b)},
                                                                                 {document.durationText(b)}}
{
}

void SwapRowsCommand::redo()
{
    m_document.swapFrames(m_a, m_b);
}

void SwapRowsCommand::undo()
{
    // Back with the texts as they were typed, which a swap replaces by numbers.
    m_document.replaceFrames(m_rowA.row, m_rowA.frames, m_rowA.texts);
    m_document.replaceFrames(m_rowB.row, m_rowB.frames, m_rowB.texts);
}

// ---- reset ----

ResetFramesCommand::ResetFramesCommand(FrameDocument &document, Kind kind, const QList<ActionInfo> &frames,
                                       const QStringList &texts, std::function<void(bool)> applied)
    : FrameCommand(document, kind), m_oldFrames(document.frames()), m_oldTexts(document.durationTexts()),
      m_newFrames(frames), m_newTexts(texts), m_applied(std::move(applied))
{
}

void ResetFramesCommand::redo()
{
    // The document is reset before the callback runs, so the callback already finds the frames of
    // the state it is told about.
    m_document.resetFrames(m_newFrames, m_newTexts);
    if (m_applied)
        m_applied(true);
}

void ResetFramesCommand::undo()
{
    m_document.resetFrames(m_oldFrames, m_oldTexts);
    if (m_applied)
        m_applied(false);
}

// ---- splice ----

SpliceRowsCommand::SpliceRowsCommand(FrameDocument &document, Kind kind, int first, int count,
                                     const QList<ActionInfo> &frames, const QStringList &texts)
    : FrameCommand(document, kind)
{
    // first is clamped before count, which depends on it. In a document of 10 rows, first 8 and
    // count 5 become 8 and 2.
    first = std::clamp(first, 0, document.count());
    count = std::clamp(count, 0, document.count() - first);
    QList<int> rows;
    for (int row = first; row < first + count; ++row)
        rows << row;
    // The rows are contiguous, so they form exactly one run. With count 0 there is no run to take,
    // and an empty one at first turns the splice into a plain insertion.
    m_before = count > 0 ? runsOf(document, rows).first() : RowRun{first, {}, {}};
    m_after = RowRun{first, frames, {}};
    for (int i = 0; i < frames.size(); ++i)
        m_after.texts << (texts.size() == frames.size() ? texts.at(i) : QString::number(frames.at(i).duration));
}

void SpliceRowsCommand::splice(FrameDocument &document, const RowRun &from, const RowRun &to)
{
    // The rows both runs cover are rewritten in place; only the difference is inserted or
    // removed, so that the view keeps its rows and the selection where it can.
    const int common = std::min(from.frames.size(), to.frames.size());
    // Going from 2 frames to 5 at row 4 rewrites rows 4 and 5 and inserts 3 at row 6; the way back
    // rewrites the same two and removes 3 at row 6.
    if (common > 0)
        document.replaceFrames(to.row, to.frames.mid(0, common), to.texts.mid(0, common));
    if (to.frames.size() > common)
        document.insertFrames(to.row + common, to.frames.mid(common), to.texts.mid(common));
    else if (from.frames.size() > common)
        document.removeFrames(to.row + common, from.frames.size() - common);
}

void SpliceRowsCommand::redo()
{
    splice(m_document, m_before, m_after);
}

void SpliceRowsCommand::undo()
{
    // The same splice with the runs exchanged. Both start at the same row, so either can be the
    // target.
    splice(m_document, m_after, m_before);
}
