/*
 * Connects the frame table, the duration field and the edit buttons to the document. An edit slot
 * checks whether it may run, builds a FrameCommand, tells it which rows to show afterwards and
 * pushes it on the undo stack; the document's changed signal then refreshes the total and the
 * actions. The table's current row decides where most edits act, and the document's marked row is
 * kept in step with it. Loading a frame goes the other way: its duration text goes into the field
 * and its positions go out by frameLoaded.
 */
#include "window/frameeditor.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>
#include <optional>

#include "core/document/actiondocument.h"
#include "core/document/mirror.h"
#include "core/document/framedocument.h"
#include "engine/robotsession.h"
#include "window/components.h"
#include "window/framecommands.h"
#include "window/framesreader.h"
#include "window/frametablemodel.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

namespace {

// The frame the fields describe: the duration as typed (nothing when it is no duration) and
// these servo positions.
std::optional<ActionInfo> frameOfFields(const QString &durationText, const ServoPose &positions)
{
    // The text itself is not part of the frame. Callers that want it shown as typed pass it to the
    // command separately.
    const auto duration = readDurationText(durationText);
    if (!duration)
        return std::nullopt;
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = positions;
    return frame;
}

QAction *makeAction(QObject *owner, const char *name, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    // Several sequences may trigger the same action, as with Ctrl+Return and Ctrl+Enter for adding
    // a frame.
    action->setShortcuts(keys);
    return action;
}

} // namespace

FrameEditor::FrameEditor(const Widgets &widgets, FrameDocument &document, QUndoStack &undoStack, RobotSession &session,
                         Notifier &notifier, const LanguageController &language, PoseSource pose, QObject *parent)
    : QObject(parent), m_widgets(widgets), m_document(document), m_undoStack(undoStack), m_session(session),
      m_notifier(notifier), m_language(language), m_pose(std::move(pose))
{
    setObjectName(QStringLiteral("frameEditor"));
    QTableView *table = m_widgets.table;
    // The model is a child of the table, not of this object, so it can outlive the editor; the
    // destructor has to allow for that.
    m_model = new FrameTableModel(m_document, table);
    table->setModel(m_model);
    QHeaderView *header = table->horizontalHeader();
    // Sets the mode of all sections at once, so it must come before the exceptions for single
    // columns below.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(FrameTableModel::MarkerColumn, QHeaderView::Interactive);
    header->resizeSection(FrameTableModel::MarkerColumn, 30);
    header->setSectionResizeMode(FrameTableModel::DurationColumn, QHeaderView::Interactive);
    header->resizeSection(FrameTableModel::DurationColumn, 100);
    // Row numbers of six digits stand whole.
    header->setSectionResizeMode(FrameTableModel::NumberColumn, QHeaderView::Interactive);
    header->resizeSection(FrameTableModel::NumberColumn,
                          std::max(60, table->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16));
    // The table keeps the frames in play order; an arrow would promise a sort that never comes.
    header->setSortIndicatorShown(table->isSortingEnabled());
    table->setItemDelegate(new ReadOnlyDelegate(table));
    // A delegate set for a column takes precedence over the table's own, so durations can be typed
    // while the other columns stay read-only.
    table->setItemDelegateForColumn(FrameTableModel::DurationColumn, new RangeValidatorDelegate(1, 3000000, table));
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);

    // A duration typed into the table is a step too. It does not move the current row: the
    // edit is committed when the user has already moved on to another row.
    m_model->setDurationEditor([this](int row, std::int64_t duration, const QString &text) {
        // Leaving the cell without a change must not add an undo step. The text is compared too,
        // so the same duration typed differently still counts as an edit.
        if (duration == m_document.frame(row).duration && text == m_document.durationText(row))
            return;
        m_undoStack.push(new SetDurationCommand(m_document, row, duration, text));
    });
    // The marker shows the current row however it moves (mouse, Tab, arrows), so the frame
    // shown as current is the one the edits act on. Only the marker: the sliders stay.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        // With no current index the row is -1, which clears the marker and tells listeners that
        // there is no current frame.
        m_document.setMarkedRow(current.row());
        emit currentFrameChanged(current.row());
    });
    // The actions depend on both the current row and the selection, and either can change without
    // the other.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FrameEditor::updateActions);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FrameEditor::updateActions);
    connect(table, &QTableView::clicked, this, &FrameEditor::clicked);
    // Return or Enter on a row, or a double click where nothing is edited.
    connect(table, &QTableView::activated, this, [this](const QModelIndex &index) { loadFrame(index.row()); });
    // Undo and redo change the document without passing through the slots here, so the refresh
    // hangs on the document's signal and not on the edits.
    connect(&m_document, &FrameDocument::changed, this, [this] {
        updateTotal();
        updateActions();
        // The current frame's values may be others now.
        emit currentFrameChanged(m_document.isRow(currentRow()) ? currentRow() : -1);
    });
    guardWheel(m_widgets.durationEdit);

    m_addFrame = makeAction(this, "actionAddFrame",
                            {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    m_insertFrame = makeAction(this, "actionInsertFrame", {QKeySequence(Qt::CTRL | Qt::Key_I)});
    m_updateFrame = makeAction(this, "actionUpdateFrame", {QKeySequence(Qt::CTRL | Qt::Key_U)});
    m_deleteAll = makeAction(this, "actionDeleteAllFrames", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)});
    connect(m_addFrame, &QAction::triggered, this, &FrameEditor::addFrame);
    connect(m_insertFrame, &QAction::triggered, this, &FrameEditor::insertFrame);
    connect(m_updateFrame, &QAction::triggered, this, &FrameEditor::updateFrame);
    connect(m_deleteAll, &QAction::triggered, this, &FrameEditor::deleteAllFrames);
    m_copy = makeAction(this, "actionCopy", {QKeySequence(Qt::CTRL | Qt::Key_C)});
    m_cut = makeAction(this, "actionCut", {QKeySequence(Qt::CTRL | Qt::Key_X)});
    m_paste = makeAction(this, "actionPaste", {QKeySequence(Qt::CTRL | Qt::Key_V)});
    m_duplicate = makeAction(this, "actionDuplicate", {QKeySequence(Qt::CTRL | Qt::Key_D)});
    m_mirror = makeAction(this, "actionMirror", {QKeySequence(Qt::CTRL | Qt::Key_M)});
    m_delete = makeAction(this, "actionDelete", {QKeySequence(Qt::Key_Delete)});
    m_moveUp = makeAction(this, "actionMoveUp", {QKeySequence(Qt::CTRL | Qt::Key_Up)});
    m_moveDown = makeAction(this, "actionMoveDown", {QKeySequence(Qt::CTRL | Qt::Key_Down)});
    m_selectAll = makeAction(this, "actionSelectAll", {QKeySequence(QKeySequence::SelectAll)});
    connect(m_copy, &QAction::triggered, this, &FrameEditor::copyFrames);
    connect(m_cut, &QAction::triggered, this, &FrameEditor::cutFrames);
    connect(m_paste, &QAction::triggered, this, &FrameEditor::pasteFrames);
    connect(m_duplicate, &QAction::triggered, this, &FrameEditor::duplicateFrames);
    connect(m_mirror, &QAction::triggered, this, &FrameEditor::mirrorFrames);
    connect(m_delete, &QAction::triggered, this, &FrameEditor::deleteFrame);
    connect(m_moveUp, &QAction::triggered, this, &FrameEditor::moveUp);
    connect(m_moveDown, &QAction::triggered, this, &FrameEditor::moveDown);
    connect(m_selectAll, &QAction::triggered, this, &FrameEditor::selectAll);
    // Delete and Select All belong to the table: in the duration field they act on the text.
    for (QAction *action : {m_delete, m_selectAll}) {
        // With this context a shortcut fires only while the table or one of its children has the
        // focus, and only because the action is also added to the table.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        table->addAction(action);
    }
    for (QAction *action : {m_addFrame, m_insertFrame, m_updateFrame, m_deleteAll, m_copy, m_cut, m_paste, m_duplicate,
                            m_mirror, m_delete, m_moveUp, m_moveDown, m_selectAll})
        keepShortcutToolTip(action);

    bindButton(m_widgets.addButton, m_addFrame);
    bindButton(m_widgets.insertButton, m_insertFrame);
    bindButton(m_widgets.updateButton, m_updateFrame);
    bindButton(m_widgets.deleteAllButton, m_deleteAll);
    bindButton(m_widgets.deleteButton, m_delete);
    bindButton(m_widgets.moveUpButton, m_moveUp);
    bindButton(m_widgets.moveDownButton, m_moveDown);

    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &FrameEditor::showMenu);
    // Nothing has changed yet to trigger a refresh, so the first enabled states are set here.
    updateActions();
}

FrameEditor::~FrameEditor()
{
    // The table and its selection model outlive this object as children of the window.
    m_widgets.table->selectionModel()->disconnect(this);
    // The callback captures this, and the model may still be in use by the table after the editor
    // is gone. An empty callback drops that pointer.
    m_model->setDurationEditor({});
}

QString FrameEditor::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

int FrameEditor::currentRow() const
{
    // An invalid index has row -1, so a table without a current row gives -1. Callers check with
    // isRow() or compare with 0.
    return m_widgets.table->currentIndex().row();
}

bool FrameEditor::refusesEdits() const
{
    // Asked by the edits that insert, change, move or remove single rows. addFrame(),
    // appendFrame() and deleteAllFrames() do not ask it.
    return m_session.isOnlineRunning();
}

void FrameEditor::setContextMenu(QMenu *menu)
{
    m_menu = menu;
}

void FrameEditor::showMenu(const QPoint &position)
{
    // The table reports the position in the coordinates of its viewport, not of the whole widget
    // with its headers, so it is mapped from there.
    if (m_menu)
        m_menu->popup(m_widgets.table->viewport()->mapToGlobal(position));
}

void FrameEditor::updateTotal()
{
    m_widgets.totalTime->setText(totalDurationText(m_document.frames()));
}

void FrameEditor::setSliderFramesEnabled(bool enabled)
{
    m_sliderFrames = enabled;
    // The flag takes part in the enabled states of add, insert and update, which must follow it at
    // once.
    updateActions();
}

// The conditions here match the guards in the slots. The slots test again because they can also be
// called directly, without an action that is disabled.
void FrameEditor::updateActions()
{
    const bool edits = !refusesEdits();
    const int row = currentRow();
    const bool current = m_document.isRow(row);
    // selectedRows() falls back on the current row, so this is also true when a row is current but
    // nothing is selected.
    const bool rows = !selectedRows().isEmpty();
    // Appending and clearing leave no row of a running group where another one was.
    m_addFrame->setEnabled(m_sliderFrames);
    m_insertFrame->setEnabled(m_sliderFrames && edits);
    m_updateFrame->setEnabled(m_sliderFrames && edits && current);
    m_deleteAll->setEnabled(!m_document.isEmpty());
    m_delete->setEnabled(edits && current);
    m_moveUp->setEnabled(edits && current && row > 0);
    // The last row cannot move down: with 5 frames, row 4 gives 4 + 1 < 5, which is false.
    m_moveDown->setEnabled(edits && current && row + 1 < m_document.count());
    m_cut->setEnabled(edits && rows);
    m_copy->setEnabled(rows);
    m_duplicate->setEnabled(edits && rows);
    m_mirror->setEnabled(edits && rows);
    m_paste->setEnabled(edits);
    m_selectAll->setEnabled(!m_document.isEmpty());
}

void FrameEditor::retranslate()
{
    setActionTexts(m_addFrame, message(QStringLiteral("action_add_frame")),
                   message(QStringLiteral("status_actionAddFrame")));
    setActionTexts(m_insertFrame, message(QStringLiteral("action_insert_frame")),
                   message(QStringLiteral("status_actionInsertFrame")));
    setActionTexts(m_updateFrame, message(QStringLiteral("action_update_frame")),
                   message(QStringLiteral("status_actionUpdateFrame")));
    setActionTexts(m_deleteAll, message(QStringLiteral("action_delete_all_frames")),
                   message(QStringLiteral("status_actionDeleteAllFrames")));
    setActionTexts(m_cut, message(QStringLiteral("action_cut")), message(QStringLiteral("status_actionCut")));
    setActionTexts(m_copy, message(QStringLiteral("action_copy")), message(QStringLiteral("status_actionCopy")));
    setActionTexts(m_paste, message(QStringLiteral("action_paste")), message(QStringLiteral("status_actionPaste")));
    setActionTexts(m_duplicate, message(QStringLiteral("action_duplicate")),
                   message(QStringLiteral("status_actionDuplicate")));
    setActionTexts(m_mirror, message(QStringLiteral("action_mirror")), message(QStringLiteral("status_actionMirror")));
    setActionTexts(m_delete, message(QStringLiteral("action_delete")), message(QStringLiteral("status_actionDelete")));
    setActionTexts(m_moveUp, message(QStringLiteral("action_move_up")), message(QStringLiteral("status_actionMoveUp")));
    setActionTexts(m_moveDown, message(QStringLiteral("action_move_down")),
                   message(QStringLiteral("status_actionMoveDown")));
    setActionTexts(m_selectAll, message(QStringLiteral("action_select_all")),
                   message(QStringLiteral("status_actionSelectAll")));
    m_widgets.table->setToolTip(message(QStringLiteral("table_load_tip")));
    // Every typed cell names its range, and says so when it keeps its value.
    for (int column = 0; column < FrameTableModel::ColumnCount; ++column) {
        // Columns without a delegate of their own, or with one of another type, give null and are
        // skipped.
        auto *cell = qobject_cast<RangeValidatorDelegate *>(m_widgets.table->itemDelegateForColumn(column));
        if (!cell)
            continue;
        cell->setRangeFormat(message(QStringLiteral("value_range")));
        // This runs again at each change of language. Without UniqueConnection the connections
        // would pile up and one refused value would be reported several times; the flag works with
        // a member function but not with a lambda.
        connect(cell, &RangeValidatorDelegate::refused, this, &FrameEditor::cellRefused, Qt::UniqueConnection);
    }
    m_model->setHeaderLabel(FrameTableModel::NumberColumn, message(QStringLiteral("number")));
    m_model->setHeaderLabel(FrameTableModel::DurationColumn, message(QStringLiteral("duration")));
    // Comes last because the width depends on the captions just set.
    keepColumnsReadable();
}

void FrameEditor::keepColumnsReadable()
{
    // The table is never narrower than its columns' captions and four-digit values: squeezed
    // further, the stretched columns would cut them off.
    QTableView *table = m_widgets.table;
    // Style sheets and fonts may not be applied until the widget is polished, and the widths
    // measured below depend on them.
    table->ensurePolished();
    QHeaderView *header = table->horizontalHeader();
    const int digits = table->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16;
    int width = 0;
    for (int column = 0; column < FrameTableModel::ColumnCount; ++column) {
        // Columns of a fixed or user-chosen width count as they stand. Stretched ones count with
        // the least they need: the caption, and for servo columns at least the digits. If a
        // caption needs 30 and the digits 44, the column counts 44.
        if (header->sectionResizeMode(column) == QHeaderView::Interactive)
            width += header->sectionSize(column);
        else
            width +=
                std::max(header->sectionSizeHint(column), column >= FrameTableModel::FirstServoColumn ? digits : 0);
    }
    // The scroll bar counts even while it is hidden, so that its appearance does not squeeze the
    // columns. The frame is there on both sides.
    width += table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth();
    table->setMinimumWidth(width);
}

// ---- single frames ----

void FrameEditor::cellRefused(const QString &text, const QString &range)
{
    m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("value_refused")).arg(text, range));
}

std::optional<ActionInfo> FrameEditor::fieldsFrame(const ServoPose &positions)
{
    const std::optional<ActionInfo> frame = frameOfFields(m_widgets.durationEdit->text(), positions);
    // Nothing is added from an action time that is no number; the field says why.
    if (!frame) {
        // The message and the focus are handled here, so callers just return on an empty result.
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("duration_not_number")));
        m_widgets.durationEdit->setFocus();
    }
    return frame;
}

void FrameEditor::addFrame()
{
    appendFrame(m_pose());
}

void FrameEditor::appendFrame(const ServoPose &positions)
{
    // The text as typed goes into the command beside the parsed frame, so the table can show what
    // the user wrote.
    const QString text = m_widgets.durationEdit->text();
    const std::optional<ActionInfo> frame = fieldsFrame(positions);
    if (!frame)
        return;
    // The count before the insertion is the index the new frame will have.
    const int row = m_document.count();
    auto *command = new InsertRowsCommand(m_document, FrameCommand::Kind::Add, row, {*frame}, {text});
    // currentRow() is read before the push, while it still names the row the user was on. If it is
    // -1, undo leaves the view alone.
    command->setRows(currentRow(), row);
    pushEdit(command);
}

void FrameEditor::insertFrame()
{
    if (refusesEdits())
        return;
    const QString text = m_widgets.durationEdit->text();
    const std::optional<ActionInfo> frame = fieldsFrame(m_pose());
    if (!frame)
        return;
    // The new frame takes the place of the current row, which moves down by one. Without a current
    // row, -1 becomes 0 and the frame goes to the top.
    const int row = std::max(currentRow(), 0);
    auto *command = new InsertRowsCommand(m_document, FrameCommand::Kind::Insert, row, {*frame}, {text});
    command->setRows(currentRow(), row);
    pushEdit(command);
}

void FrameEditor::updateFrame()
{
    if (refusesEdits())
        return;
    const int row = currentRow();
    if (!m_document.isRow(row))
        return;
    const QString text = m_widgets.durationEdit->text();
    const std::optional<ActionInfo> frame = fieldsFrame(m_pose());
    if (!frame)
        return;
    // An update that changes neither the frame nor its text would only leave an empty undo step.
    if (*frame == m_document.frame(row) && text == m_document.durationText(row))
        return;
    auto *command = new ReplaceRowsCommand(m_document, FrameCommand::Kind::Update, {row}, {*frame}, {text});
    command->setRows(row, row);
    pushEdit(command);
}

void FrameEditor::deleteFrame()
{
    if (refusesEdits())
        return;
    const int row = currentRow();
    if (!m_document.isRow(row))
        return;
    const int left = m_document.count() - 1;
    auto *command = new RemoveRowsCommand(m_document, FrameCommand::Kind::Delete, {row});
    // The row that moves up into the gap becomes current, or the new last row if the last was
    // deleted. With 5 frames, deleting row 4 leaves 4 and shows row 3; deleting row 1 shows row 1.
    // After the only frame there is none to show, hence -1.
    command->setRows(row, left == 0 ? -1 : std::min(row, left - 1));
    pushEdit(command);
}

void FrameEditor::deleteAllFrames()
{
    if (m_document.isEmpty())
        return;
    // The empty list is the new content. The command itself keeps the old frames and texts for
    // undo.
    auto *command = new ResetFramesCommand(m_document, FrameCommand::Kind::DeleteAll, {});
    command->setRows(currentRow(), -1);
    pushEdit(command);
}

void FrameEditor::moveUp()
{
    if (refusesEdits())
        return;
    const int row = currentRow();
    if (row <= 0 || row >= m_document.count())
        return;
    auto *command = new SwapRowsCommand(m_document, FrameCommand::Kind::MoveUp, row - 1, row);
    // The current row follows the moved frame: up by one on redo, back to its old place on undo.
    command->setRows(row, row - 1);
    pushEdit(command);
}

void FrameEditor::moveDown()
{
    if (refusesEdits())
        return;
    const int row = currentRow();
    // Both the row and the one below it must exist, because the swap command reads the two frames
    // when it is constructed.
    if (row < 0 || row + 1 >= m_document.count())
        return;
    auto *command = new SwapRowsCommand(m_document, FrameCommand::Kind::MoveDown, row, row + 1);
    command->setRows(row, row + 1);
    pushEdit(command);
}

// ---- rows and the marker ----

void FrameEditor::pushEdit(FrameCommand *command)
{
    // The stack may merge the command into the previous one and delete it.
    const int row = command->rowAfterRedo();
    m_undoStack.push(command);
    // push() has already run redo(), so a row that was just inserted exists by now and can be made
    // current.
    showRow(row);
}

void FrameEditor::showRow(int row)
{
    // Differs from setCurrentRow() for a row outside the table: here nothing happens, while
    // setCurrentRow() would clear the marker.
    if (m_document.isRow(row))
        setCurrentRow(row);
}

void FrameEditor::setCurrentRow(int row)
{
    const bool inTable = m_document.isRow(row);
    // Set directly and not left to currentRowChanged, which is not emitted when the row is already
    // the current one or when the row is not in the table.
    m_document.setMarkedRow(inTable ? row : -1);
    if (!inTable)
        return;
    // Keeps the column the user was in. Without a current index the column is -1, which becomes 0.
    const int column = std::max(m_widgets.table->currentIndex().column(), 0);
    m_widgets.table->selectionModel()->setCurrentIndex(m_model->index(row, column),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FrameEditor::clicked(const QModelIndex &index)
{
    // A click on the marker column loads the frame into the sliders (and so moves the robot).
    const int row = currentRow();
    if (m_widgets.table->currentIndex().column() == FrameTableModel::MarkerColumn)
        loadFrame(row);
    // Ctrl and Shift clicks build a selection of several rows: keep it.
    if (QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        return;
    // Reduces the selection to this one row, as setCurrentRow() clears whatever else was selected.
    setCurrentRow(row);
    if (index.row() != row)
        setCurrentRow(index.row());
}

void FrameEditor::loadFrame(int row)
{
    if (!m_document.isRow(row))
        return;
    // Copied first: moving a slider sends a statement, and the frame must not change under it.
    const ServoPose positions = m_document.frame(row).servoPos;
    // The field is filled before the signal goes out, so receivers of frameLoaded already find the
    // duration that belongs to the positions.
    m_widgets.durationEdit->setText(m_document.durationText(row));
    emit frameLoaded(positions);
}

QList<int> FrameEditor::selectedRows() const
{
    QList<int> rows;
    const QItemSelection selection = m_widgets.table->selectionModel()->selection();
    // The ranges come in no useful order, and one row may appear in several, hence the sort and
    // the removal of repeats. Ranges 4..5 and 1..2 give 1, 2, 4, 5. Callers rely on ascending
    // order when they use first() and last().
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return !m_document.isRow(row); }),
               rows.end());
    // A row can be current without being selected, for instance after a Ctrl click that deselects
    // it. The edits then act on that row.
    if (rows.isEmpty() && m_document.isRow(currentRow()))
        rows << currentRow();
    return rows;
}

void FrameEditor::selectRows(int first, int last)
{
    // Both ends must exist. If last lies before first, only first gets selected.
    if (!m_document.isRow(first) || !m_document.isRow(last))
        return;
    // Clears the old selection and makes first current; the call below then adds the whole block
    // without clearing.
    setCurrentRow(first);
    if (last > first)
        m_widgets.table->selectionModel()->select(
            QItemSelection(m_model->index(first, 0), m_model->index(last, FrameTableModel::ColumnCount - 1)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FrameEditor::selectAll()
{
    if (m_document.isEmpty())
        return;
    const int current = m_document.isRow(currentRow()) ? currentRow() : 0;
    // NoUpdate sets a current row without touching the selection, which the next call replaces as
    // a whole. A valid current row is kept, so the marker does not jump; otherwise row 0 becomes
    // current.
    m_widgets.table->selectionModel()->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
    m_widgets.table->selectionModel()->select(
        QItemSelection(m_model->index(0, 0), m_model->index(m_document.count() - 1, FrameTableModel::ColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- the clipboard and the mirror ----

void FrameEditor::copyFrames()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QList<ActionInfo> frames;
    frames.reserve(rows.size());
    for (const int row : rows)
        frames << m_document.frame(row);
    // Only the frames are written, not the duration texts held beside them, so a paste shows
    // durations as numbers.
    QGuiApplication::clipboard()->setText(ActionDocument::write(frames));
}

void FrameEditor::cutFrames()
{
    if (refusesEdits())
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Has to run before the push, since copyFrames() reads the selected rows from the document and
    // they are gone afterwards.
    copyFrames();
    const int left = m_document.count() - rows.size();
    auto *command = new RemoveRowsCommand(m_document, FrameCommand::Kind::Cut, rows);
    // The row at the top of the cut becomes current, limited to what is left. With 10 frames,
    // cutting 2, 3 and 7 shows row 2; cutting 8 and 9 leaves 8 and shows row 7.
    command->setRows(currentRow(), left == 0 ? -1 : std::min(rows.first(), left - 1));
    pushEdit(command);
}

void FrameEditor::pasteFrames()
{
    if (refusesEdits())
        return;
    QList<ActionInfo> frames;
    QString reason;
    // The text is read completely before a command is built, so text that cannot be read leaves
    // the document and the undo stack as they were.
    if (!readFramesText(QGuiApplication::clipboard()->text(), m_language, &frames, &reason)) {
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("paste_fail"), reason));
        return;
    }
    const int current = currentRow();
    // Pasting goes below the current row, unlike insertFrame(), which puts its frame in the
    // current row's place. Without a current row the frames go to the end.
    const int row = m_document.isRow(current) ? current + 1 : m_document.count();
    auto *command = new InsertRowsCommand(m_document, FrameCommand::Kind::Paste, row, frames);
    command->setRows(current, row);
    pushEdit(command);
    // pushEdit() selects only the first new row. Selecting the whole block lets the next action,
    // such as a mirror, act on all of the pasted frames.
    selectRows(row, row + frames.size() - 1);
}

void FrameEditor::duplicateFrames()
{
    if (refusesEdits())
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QList<ActionInfo> frames;
    QStringList texts;
    for (const int row : rows) {
        frames << m_document.frame(row);
        texts << m_document.durationText(row);
    }
    // The copies go in as one block below the last selected row, even if the selection has gaps:
    // copies of rows 1 and 4 land in rows 5 and 6.
    const int row = rows.last() + 1;
    auto *command = new InsertRowsCommand(m_document, FrameCommand::Kind::Duplicate, row, frames, texts);
    command->setRows(currentRow(), row);
    pushEdit(command);
    selectRows(row, row + frames.size() - 1);
}

void FrameEditor::mirrorFrames()
{
    if (refusesEdits())
        return;
    const QList<int> rows = selectedRows();
    QList<ActionInfo> mirrored;
    QStringList texts;
    bool changes = false;
    for (const int row : rows) {
        mirrored << Mirror::mirrored(m_document.frame(row));
        texts << m_document.durationText(row);
        // One frame that differs is enough to make a step, and the step then covers all the
        // selected rows. An empty selection leaves this false and ends below.
        changes = changes || mirrored.last() != m_document.frame(row);
    }
    // Frames that are their own mirror image make no step.
    if (!changes)
        return;
    auto *command = new ReplaceRowsCommand(m_document, FrameCommand::Kind::Mirror, rows, mirrored, texts);
    command->setRows(currentRow(), currentRow());
    // Pushed directly, because pushEdit() would make the current row the only selected one, and a
    // mirror of several rows should keep them selected.
    m_undoStack.push(command);
}
