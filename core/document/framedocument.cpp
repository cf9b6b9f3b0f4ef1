/*
 * Holds the edited frames and their typed duration texts in two lists that must keep the same
 * length and order, so each change touches both. Insertions, removals and resets announce
 * themselves before and after the lists change, edits in place only afterwards, and changed()
 * comes last. Calls with unusable rows return without any signal. The marked row is adjusted
 * before the closing signal, so a listener already reads the new one there.
 */
#include "core/document/framedocument.h"

#include <algorithm>

#include "core/document/actiondocument.h"

// Texts are used only when there is one for each frame; any other count falls back to the numbers
// for all of them.
QStringList FrameDocument::textsOf(const QList<ActionInfo> &frames, const QStringList &texts)
{
    if (texts.size() == frames.size())
        return texts;
    QStringList numbers;
    numbers.reserve(frames.size());
    for (const ActionInfo &frame : frames)
        numbers << QString::number(frame.duration);
    return numbers;
}

// A row outside the list clears the mark. The new value is stored before the signal, so listeners
// can read markedRow().
void FrameDocument::setMarkedRow(int row)
{
    const int marked = isRow(row) ? row : -1;
    if (marked == m_markedRow)
        return;
    const int previous = m_markedRow;
    m_markedRow = marked;
    emit markedRowChanged(previous, marked);
}

void FrameDocument::insertFrames(int row, const QList<ActionInfo> &frames, const QStringList &texts)
{
    if (frames.isEmpty())
        return;
    // A row out of range is moved to the nearest end instead of being refused.
    row = std::clamp(row, 0, count());
    const int last = row + frames.size() - 1;
    const QStringList newTexts = textsOf(frames, texts);
    emit rowsAboutToBeInserted(row, last);
    if (row == count()) {
        m_frames.append(frames);
        m_texts.append(newTexts);
    } else {
        // One splice instead of one insert per frame: a paste at the top stays linear.
        QList<ActionInfo> tail = m_frames.mid(row);
        QStringList tailTexts = m_texts.mid(row);
        m_frames.erase(m_frames.begin() + row, m_frames.end());
        m_texts.erase(m_texts.begin() + row, m_texts.end());
        m_frames.append(frames);
        m_frames.append(tail);
        m_texts.append(newTexts);
        m_texts.append(tailTexts);
    }
    // The mark stays on its frame: inserting 3 frames at row 2 moves a mark on row 3 to row 6. No
    // mark (-1) is below every row and stays; markedRowChanged is not emitted for such shifts.
    if (m_markedRow >= row)
        m_markedRow += frames.size();
    emit rowsInserted(row, last);
    emit changed();
}

void FrameDocument::removeFrames(int row, int count)
{
    if (row < 0 || count <= 0 || row >= this->count())
        return;
    // Cuts the count to the rows that exist, which also keeps the sums below from overflowing.
    count = std::min(count, this->count() - row);
    const int last = row + count - 1;
    emit rowsAboutToBeRemoved(row, last);
    m_frames.erase(m_frames.begin() + row, m_frames.begin() + row + count);
    m_texts.erase(m_texts.begin() + row, m_texts.begin() + row + count);
    // Removing rows 1 and 2 clears a mark on either and moves one on row 4 to row 2.
    if (m_markedRow >= row && m_markedRow <= last)
        m_markedRow = -1;
    else if (m_markedRow > last)
        m_markedRow -= count;
    emit rowsRemoved(row, last);
    emit changed();
}

void FrameDocument::updateFrame(int row, const ActionInfo &frame, const QString &durationText)
{
    if (!isRow(row))
        return;
    m_frames[row] = frame;
    m_texts[row] = durationText;
    emit framesChanged(row, row);
    emit changed();
}

void FrameDocument::setDuration(int row, std::int64_t duration, const QString &durationText)
{
    if (!isRow(row))
        return;
    m_frames[row].duration = duration;
    m_texts[row] = durationText;
    emit framesChanged(row, row);
    emit changed();
}

// All or nothing: a list that would reach past the last row changes no row at all.
void FrameDocument::replaceFrames(int row, const QList<ActionInfo> &frames, const QStringList &texts)
{
    if (frames.isEmpty() || !isRow(row) || row + frames.size() > count())
        return;
    const QStringList newTexts = textsOf(frames, texts);
    for (int i = 0; i < frames.size(); ++i) {
        m_frames[row + i] = frames.at(i);
        m_texts[row + i] = newTexts.at(i);
    }
    emit framesChanged(row, row + frames.size() - 1);
    emit changed();
}

// The mark stays on its row number and does not travel with the frame. The announced range also
// covers the untouched rows between a and b.
void FrameDocument::swapFrames(int a, int b)
{
    if (!isRow(a) || !isRow(b) || a == b)
        return;
    // A moved row shows its stored number, not the text it was typed as.
    m_frames.swapItemsAt(a, b);
    m_texts[a] = QString::number(m_frames.at(a).duration);
    m_texts[b] = QString::number(m_frames.at(b).duration);
    emit framesChanged(std::min(a, b), std::max(a, b));
    emit changed();
}

void FrameDocument::resetFrames(const QList<ActionInfo> &frames, const QStringList &texts)
{
    emit aboutToReset();
    m_frames = frames;
    m_texts = textsOf(frames, texts);
    // A mark survives the reset when its row still exists, even though another frame may now be
    // there.
    if (m_markedRow >= m_frames.size())
        m_markedRow = -1;
    emit wasReset();
    emit changed();
}

// Built from the stored numbers; the typed texts play no part.
QString FrameDocument::documentText() const
{
    return ActionDocument::write(m_frames);
}
