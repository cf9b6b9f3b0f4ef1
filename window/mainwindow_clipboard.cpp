// Undo and redo, the clipboard, the mirror, and the editor's keyboard actions and table
// menu. The clipboard carries frames as the text of a .rob document, so they move
// between windows and to and from a text editor.

#include "window/mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

#include "core/document/actiondocument.h"
#include "core/document/autosavestore.h"
#include "core/document/mirror.h"
#include "window/framecommands.h"
#include "engine/framedocument.h"
#include "window/frametablemodel.h"
#include "window/components.h"
#include "window/motiontools.h"

namespace {

// The stack drops its oldest step once a further push exceeds this number. If the state of the
// last save goes with it, undo can no longer reach that state.
constexpr int undoLimit = 1000;
// The wait between a start of the single-shot timer and its call of writeAutosave(). Starting a
// QTimer that is already running begins the wait again, so a burst of starts ends in one write.
constexpr int autosaveDelayMs = 5000;

// Builds an action without a text: retranslateEditing() sets that later and again at each language
// change, while the object name stays the same in every language. An empty key list gives an
// action without a shortcut. The owner becomes the parent and deletes it.
QAction *makeAction(QWidget *owner, const char *name, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    return action;
}

} // namespace

// Needs the document, the frame model, the table and the sliders to exist already, since it
// connects to them or hands them on. The undo stack comes first because the undo and redo actions
// and the duration editor are built on it; the texts come last, once every action exists.
void MainWindow::initEditing()
{
    m_undoStack = new QUndoStack(this);
    // Has to come before the first push: QUndoStack accepts a new limit only while it is empty.
    m_undoStack->setUndoLimit(undoLimit);

    // A duration typed into the table is a step too. It does not move the current row: the
    // edit is committed when the user has already moved on to another row.
    m_frameModel->setDurationEditor([this](int row, std::int64_t duration, const QString &text) {
        // Both the number and the text must match for the edit to be dropped: a different spelling
        // of the same duration is still a step, because the document keeps the text as typed.
        if (duration == m_document->frame(row).duration && text == m_document->durationText(row))
            return;
        // Pushed straight to the stack, because pushEdit() ends in showRow(), which would select
        // the edited row again.
        m_undoStack->push(new SetDurationCommand(*m_document, row, duration, text));
    });

    // Several rows can be selected at once, and always as whole rows. Copy, cut, duplicate and
    // mirror work on that selection through selectedFrameRows(); delete, update and the moves use
    // the current row alone.
    tableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The marker shows the current row however it moves (mouse, Tab, arrows), so the frame
    // shown as current is the one the edits act on. Only the marker: the sliders stay.
    connect(tableWidget->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_document->setMarkedRow(current.row()); });

    // The stack keeps the actions' enabled states; the window decides whether a step may
    // be replayed now, and names the steps in its own language.
    m_actionUndo = m_undoStack->createUndoAction(this);
    m_actionUndo->setObjectName(QStringLiteral("actionUndo"));
    m_actionUndo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    // Every link from the action into the stack goes: Qt 5 and Qt 6 connect triggered
    // under different signatures.
    QObject::disconnect(m_actionUndo, nullptr, m_undoStack, nullptr);
    // The only way from the action to the stack, so the shortcut and the menu both pass the run
    // check in undoEdit().
    connect(m_actionUndo, &QAction::triggered, this, &MainWindow::undoEdit);
    m_actionRedo = m_undoStack->createRedoAction(this);
    m_actionRedo->setObjectName(QStringLiteral("actionRedo"));
    m_actionRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // If this link stayed, one trigger would reach the stack directly as well as through
    // redoEdit(), past the run check. The links from the stack to the action are not touched, so
    // the action is still enabled and disabled with canRedo().
    QObject::disconnect(m_actionRedo, nullptr, m_undoStack, nullptr);
    connect(m_actionRedo, &QAction::triggered, this, &MainWindow::redoEdit);
    // Connected after the actions' own updates, which set the texts in Qt's language.
    connect(m_undoStack, &QUndoStack::undoTextChanged, this, &MainWindow::updateUndoRedoTexts);
    connect(m_undoStack, &QUndoStack::redoTextChanged, this, &MainWindow::updateUndoRedoTexts);

    m_actionCopy = makeAction(this, "actionCopy", {QKeySequence(Qt::CTRL | Qt::Key_C)});
    m_actionCut = makeAction(this, "actionCut", {QKeySequence(Qt::CTRL | Qt::Key_X)});
    m_actionPaste = makeAction(this, "actionPaste", {QKeySequence(Qt::CTRL | Qt::Key_V)});
    m_actionDuplicate = makeAction(this, "actionDuplicate", {QKeySequence(Qt::CTRL | Qt::Key_D)});
    m_actionMirror = makeAction(this, "actionMirror", {QKeySequence(Qt::CTRL | Qt::Key_M)});
    m_actionDelete = makeAction(this, "actionDelete", {QKeySequence(Qt::Key_Delete)});
    m_actionMoveUp = makeAction(this, "actionMoveUp", {QKeySequence(Qt::CTRL | Qt::Key_Up)});
    m_actionMoveDown = makeAction(this, "actionMoveDown", {QKeySequence(Qt::CTRL | Qt::Key_Down)});
    m_actionOpen = makeAction(this, "actionOpen", {QKeySequence(Qt::CTRL | Qt::Key_O)});
    m_actionSave = makeAction(this, "actionSave", {QKeySequence(Qt::CTRL | Qt::Key_S)});
    m_actionSaveAs = makeAction(this, "actionSaveAs", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    // Without keys, so its tooltip is its text alone.
    m_actionAppend = makeAction(this, "actionAppend", {});

    connect(m_actionCopy, &QAction::triggered, this, &MainWindow::copyFrames);
    connect(m_actionCut, &QAction::triggered, this, &MainWindow::cutFrames);
    connect(m_actionPaste, &QAction::triggered, this, &MainWindow::pasteFrames);
    connect(m_actionDuplicate, &QAction::triggered, this, &MainWindow::duplicateFrames);
    connect(m_actionMirror, &QAction::triggered, this, &MainWindow::mirrorFrames);
    connect(m_actionDelete, &QAction::triggered, this, &MainWindow::deleteAction);
    connect(m_actionMoveUp, &QAction::triggered, this, &MainWindow::moveUpAction);
    connect(m_actionMoveDown, &QAction::triggered, this, &MainWindow::moveDownAction);
    connect(m_actionOpen, &QAction::triggered, this, &MainWindow::openFileClick);
    connect(m_actionSave, &QAction::triggered, this, &MainWindow::saveFileClick);
    connect(m_actionSaveAs, &QAction::triggered, this, &MainWindow::saveAsClick);
    connect(m_actionAppend, &QAction::triggered, this, &MainWindow::integFileClick);

    // The window's own addAction() is the Add button's handler.
    QWidget::addActions({m_actionUndo, m_actionRedo, m_actionCopy, m_actionCut, m_actionPaste, m_actionDuplicate,
                         m_actionMirror, m_actionMoveUp, m_actionMoveDown, m_actionOpen, m_actionSave, m_actionSaveAs,
                         m_actionAppend});
    // Delete belongs to the table: in the duration field it deletes a digit.
    m_actionDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A widget shortcut context is judged by the widgets the action was added to, so the action
    // must be on the table itself. It is therefore missing from the window's own list, and
    // updateUndoRedoTexts() has to join both lists.
    tableWidget->QWidget::addAction(m_actionDelete);

    m_recentMenu = new QMenu(this);
    m_recentMenu->setObjectName(QStringLiteral("menuRecentFiles"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    // The menu shares the window's QAction objects and makes no copies: a text, shortcut or
    // enabled state set on an action shows in both places.
    m_tableMenu = new QMenu(this);
    m_tableMenu->setObjectName(QStringLiteral("tableMenu"));
    m_tableMenu->addActions({m_actionUndo, m_actionRedo});
    m_tableMenu->addSeparator();
    m_tableMenu->addActions({m_actionCut, m_actionCopy, m_actionPaste, m_actionDuplicate, m_actionMirror});
    m_tableMenu->addSeparator();
    m_tableMenu->addActions({m_actionDelete, m_actionMoveUp, m_actionMoveDown});
    m_tableMenu->addSeparator();
    m_tableMenu->addAction(m_actionOpen);
    m_tableMenu->addMenu(m_recentMenu);
    m_tableMenu->addActions({m_actionAppend, m_actionSave, m_actionSaveAs});
    // MotionTools reaches the window through these callbacks. Each one reads the window's state
    // when it is called, so a later change of language or slider is seen. They capture this and
    // must not outlive the window's parts; endEditing() deletes their user first.
    MotionTools::Context motion;
    motion.document = m_document.get();
    motion.table = tableWidget;
    // Routed through pushEdit(), so a motion step selects its row like the editor's own steps.
    motion.push = [this](FrameCommand *command) { pushEdit(command); };
    motion.currentPose = [this] {
        // Value-initialised, so a servo without a slider keeps the initial value instead of an
        // undefined one.
        ServoPose pose{};
        for (int i = 0; i < ActionInfo::servoCount && i < sliderServos.size(); ++i)
            pose[std::size_t(i)] = sliderServos.at(i)->value();
        return pose;
    };
    motion.refuse = [this] { return refuseDuringRun(); };
    motion.message = [this](const QString &key) { return message(key); };
    motion.language = [this] { return lan; };
    motion.dialogParent = this;
    m_motionTools = new MotionTools(motion, this);
    m_tableMenu->addSeparator();
    m_tableMenu->addActions(m_motionTools->actions());
    tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableWidget, &QWidget::customContextMenuRequested, this, &MainWindow::showTableMenu);

    m_autosave = std::make_unique<AutosaveStore>();
    m_autosaveTimer = new QTimer(this);
    // One start leads to at most one timeout; without this the timer would go on firing every
    // interval.
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(autosaveDelayMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, &MainWindow::writeAutosave);
    // Push, undo and redo all move the index, so this one signal covers them.
    connect(m_undoStack, &QUndoStack::indexChanged, this, &MainWindow::documentStepsChanged);
    // A save calls setClean(), which leaves the index where it is and so emits no indexChanged.
    // The steps handler is called from here too, or it would miss a save.
    connect(m_undoStack, &QUndoStack::cleanChanged, this, [this] {
        updateWindowTitle();
        documentStepsChanged();
    });

    // Sets the first texts. It writes to the actions and the recent menu without a null check, so
    // it must follow their creation.
    retranslateEditing();
    updateWindowTitle();
}

// Cuts the links back into the window before its parts go. The stack is a child of the window and
// is destroyed by the base class, after MainWindow's own members; the signals it emits while
// clearing would otherwise run slots on members that no longer exist.
void MainWindow::endEditing()
{
    delete m_motionTools;
    // Reset so that a later retranslateEditing() skips the deleted object.
    m_motionTools = nullptr;
    // Removes every connection whose receiver is the window, including the lambda on cleanChanged,
    // because that was connected with the window as its context.
    m_undoStack->disconnect(this);
    // The handler of currentRowChanged uses the document, so it must not run once the document is
    // gone.
    tableWidget->selectionModel()->disconnect(this);
    // The editor function captures the window and pushes to its stack; an empty one takes its
    // place.
    m_frameModel->setDurationEditor({});
}

void MainWindow::retranslateEditing()
{
    // A language change can arrive before initEditing() has run. The stack is the first thing made
    // there, so it stands for all the pointers used below.
    if (!m_undoStack)
        return;
    m_actionCopy->setText(message(QStringLiteral("action_copy")));
    m_actionCut->setText(message(QStringLiteral("action_cut")));
    m_actionPaste->setText(message(QStringLiteral("action_paste")));
    m_actionDuplicate->setText(message(QStringLiteral("action_duplicate")));
    m_actionMirror->setText(message(QStringLiteral("action_mirror")));
    m_actionDelete->setText(message(QStringLiteral("action_delete")));
    m_actionMoveUp->setText(message(QStringLiteral("action_move_up")));
    m_actionMoveDown->setText(message(QStringLiteral("action_move_down")));
    m_actionOpen->setText(message(QStringLiteral("action_open")));
    m_actionSave->setText(message(QStringLiteral("action_save")));
    m_actionSaveAs->setText(message(QStringLiteral("action_save_as")));
    m_actionAppend->setText(message(QStringLiteral("action_append")));
    m_recentMenu->setTitle(message(QStringLiteral("action_recent")));
    if (m_motionTools)
        m_motionTools->retranslate();
    // Comes after the texts above, because the tooltips are put together from them.
    updateUndoRedoTexts();
}

// Names the next undo and redo step in the window's language and rebuilds the tooltips. index()
// counts the applied steps, so the step to undo is at index() - 1 and the step to redo at index().
// With three steps of which one is undone, index() is 2: undo names command 1 and redo names
// command 2.
void MainWindow::updateUndoRedoTexts()
{
    const auto captionAt = [this](int index) {
        // A command of another class gives a null pointer here and so an empty caption, and the
        // action falls back to its plain text.
        const auto *command = dynamic_cast<const FrameCommand *>(m_undoStack->command(index));
        return command ? editCaption(int(command->kind())) : QString();
    };
    const QString undone = m_undoStack->canUndo() ? captionAt(m_undoStack->index() - 1) : QString();
    const QString redone = m_undoStack->canRedo() ? captionAt(m_undoStack->index()) : QString();
    m_actionUndo->setText(undone.isEmpty() ? message(QStringLiteral("action_undo"))
                                           : message(QStringLiteral("action_undo_named"), undone));
    m_actionRedo->setText(redone.isEmpty() ? message(QStringLiteral("action_redo"))
                                           : message(QStringLiteral("action_redo_named"), redone));
    // Every action names its keys where the pointer rests on it.
    const auto actions = QWidget::actions() + tableWidget->actions();
    for (QAction *action : actions) {
        QStringList shortcuts;
        for (const QKeySequence &sequence : action->shortcuts())
            shortcuts << sequence.toString(QKeySequence::NativeText);
        // Joins all the keys of an action, so Redo, which has two, reads like "Redo (Ctrl+Shift+Z,
        // Ctrl+Y)" where the platform writes its keys that way.
        action->setToolTip(shortcuts.isEmpty() ? action->text()
                                               : action->text() + QStringLiteral(" (") +
                                                     shortcuts.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
}

// A kind without a case ends in the empty string after the switch, which the caller shows as plain
// undo or redo. A new kind needs a case here and a message for its key.
QString MainWindow::editCaption(int kind) const
{
    switch (FrameCommand::Kind(kind)) {
    case FrameCommand::Kind::Add:
        return message(QStringLiteral("edit_add"));
    case FrameCommand::Kind::Insert:
        return message(QStringLiteral("edit_insert"));
    case FrameCommand::Kind::Update:
        return message(QStringLiteral("edit_update"));
    case FrameCommand::Kind::Delete:
        return message(QStringLiteral("edit_delete"));
    case FrameCommand::Kind::DeleteAll:
        return message(QStringLiteral("edit_delete_all"));
    case FrameCommand::Kind::MoveUp:
        return message(QStringLiteral("edit_move_up"));
    case FrameCommand::Kind::MoveDown:
        return message(QStringLiteral("edit_move_down"));
    case FrameCommand::Kind::Duration:
        return message(QStringLiteral("edit_duration"));
    case FrameCommand::Kind::Open:
        return message(QStringLiteral("edit_open"));
    case FrameCommand::Kind::Append:
        return message(QStringLiteral("edit_append"));
    case FrameCommand::Kind::Paste:
        return message(QStringLiteral("edit_paste"));
    case FrameCommand::Kind::Cut:
        return message(QStringLiteral("edit_cut"));
    case FrameCommand::Kind::Duplicate:
        return message(QStringLiteral("edit_duplicate"));
    case FrameCommand::Kind::Mirror:
        return message(QStringLiteral("edit_mirror"));
    case FrameCommand::Kind::Load:
        return message(QStringLiteral("edit_load"));
    case FrameCommand::Kind::Restore:
        return message(QStringLiteral("edit_restore"));
    case FrameCommand::Kind::Gait:
        return message(QStringLiteral("edit_gait"));
    case FrameCommand::Kind::Smooth:
        return message(QStringLiteral("edit_smooth"));
    case FrameCommand::Kind::Speed:
        return message(QStringLiteral("edit_speed"));
    case FrameCommand::Kind::SetDurations:
        return message(QStringLiteral("edit_set_duration"));
    case FrameCommand::Kind::ServoValue:
        return message(QStringLiteral("edit_servo_value"));
    }
    return QString();
}

// ---- steps ----

void MainWindow::pushEdit(FrameCommand *command)
{
    // The stack may merge the command into the previous one and delete it.
    const int row = command->rowAfterRedo();
    // push() runs the command's redo() at once and takes ownership, so the document has already
    // changed when the row is shown.
    m_undoStack->push(command);
    showRow(row);
}

// Steps that leave no row to show carry -1. They are skipped here, which leaves selection and
// marker alone, whereas setSelectCurrentRow(-1) would clear the marker.
void MainWindow::showRow(int row)
{
    if (m_document->isRow(row))
        setSelectCurrentRow(row);
}

bool MainWindow::refuseDuringRun() const
{
    // The robot is being sent these rows and the table follows its progress.
    return m_session->isOnlineRunning();
}

// Takes back one step and selects the row that the command named for it through setRows().
void MainWindow::undoEdit()
{
    if (refuseDuringRun() || !m_undoStack->canUndo())
        return;
    // Looked up before undo(), which lowers the index: afterwards the same expression would find
    // the step before this one.
    const auto *command = dynamic_cast<const FrameCommand *>(m_undoStack->command(m_undoStack->index() - 1));
    const int row = command ? command->rowAfterUndo() : -1;
    m_undoStack->undo();
    showRow(row);
}

void MainWindow::redoEdit()
{
    if (refuseDuringRun() || !m_undoStack->canRedo())
        return;
    // The step to redo sits at index() itself, and redo() then raises the index, so the row is
    // read first here as well.
    const auto *command = dynamic_cast<const FrameCommand *>(m_undoStack->command(m_undoStack->index()));
    const int row = command ? command->rowAfterRedo() : -1;
    m_undoStack->redo();
    showRow(row);
}

// ---- the selection and the clipboard ----

QList<int> MainWindow::selectedFrameRows() const
{
    QList<int> rows;
    // A selection is a list of ranges in no promised row order; ranges of different columns can
    // cover the same row.
    const QItemSelection selection = tableWidget->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    }
    // Sorted and made unique so that callers get the frames in document order, each once. Ranges 4
    // to 5 and 1 to 2 become 1, 2, 4, 5, and first() and last() are the outermost rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return !m_document->isRow(row); }),
               rows.end());
    // With nothing selected the current row stands in. The result is empty only when that is no
    // frame either.
    if (rows.isEmpty() && m_document->isRow(currentRow()))
        rows << currentRow();
    return rows;
}

// Makes first the current row and then widens the selection down to last without moving the
// current row. For rows 4 to 6, row 4 is current and marked and all three are selected. If either
// end is not a frame, nothing changes.
void MainWindow::selectRows(int first, int last)
{
    if (!m_document->isRow(first) || !m_document->isRow(last))
        return;
    setSelectCurrentRow(first);
    if (last > first)
        tableWidget->selectionModel()->select(
            QItemSelection(m_frameModel->index(first, 0), m_frameModel->index(last, FrameTableModel::ColumnCount - 1)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Has no run check because it only reads the document.
void MainWindow::copyFrames()
{
    const QList<int> rows = selectedFrameRows();
    // Returns before the clipboard is touched, so its old content survives.
    if (rows.isEmpty())
        return;
    QList<ActionInfo> frames;
    frames.reserve(rows.size());
    for (const int row : rows)
        frames << m_document->frame(row);
    // Only the frames are written: the duration texts as typed do not travel, unlike in
    // duplicateFrames().
    QGuiApplication::clipboard()->setText(ActionDocument::write(frames));
}

void MainWindow::cutFrames()
{
    if (refuseDuringRun())
        return;
    const QList<int> rows = selectedFrameRows();
    if (rows.isEmpty())
        return;
    // Must come before the removal, since it reads the same selected rows from the document.
    copyFrames();
    const int left = m_document->count() - rows.size();
    auto *command = new RemoveRowsCommand(*m_document, FrameCommand::Kind::Cut, rows);
    // After the cut the row that moved into the gap is shown, or the new last one. Of five frames,
    // cutting rows 3 and 4 leaves three and gives min(3, 2) = 2; cutting rows 1 and 2 gives min(1,
    // 2) = 1. When none is left the row is -1.
    command->setRows(currentRow(), left == 0 ? -1 : std::min(rows.first(), left - 1));
    pushEdit(command);
}

void MainWindow::pasteFrames()
{
    if (refuseDuringRun())
        return;
    QList<ActionInfo> frames;
    QString reason;
    // Text that is no document, or one without frames, is reported and makes no step.
    if (!readDocumentFrames(QGuiApplication::clipboard()->text(), &frames, &reason)) {
        toolTip->showText(QStringLiteral("error"), message(QStringLiteral("paste_fail"), reason));
        return;
    }
    const int current = currentRow();
    // Below the current row, or at the end when there is none: with row 2 current the frames start
    // at row 3.
    const int row = m_document->isRow(current) ? current + 1 : m_document->count();
    auto *command = new InsertRowsCommand(*m_document, FrameCommand::Kind::Paste, row, frames);
    command->setRows(current, row);
    pushEdit(command);
    // pushEdit() selected only the first new row; this adds the rest. At least one frame was read,
    // so the last row is never above the first.
    selectRows(row, row + frames.size() - 1);
}

void MainWindow::duplicateFrames()
{
    if (refuseDuringRun())
        return;
    const QList<int> rows = selectedFrameRows();
    if (rows.isEmpty())
        return;
    QList<ActionInfo> frames;
    QStringList texts;
    for (const int row : rows) {
        frames << m_document->frame(row);
        texts << m_document->durationText(row);
    }
    // The copies go in as one block below the last selected row, even when the selection has gaps:
    // copies of rows 1 and 3 become rows 4 and 5.
    const int row = rows.last() + 1;
    auto *command = new InsertRowsCommand(*m_document, FrameCommand::Kind::Duplicate, row, frames, texts);
    command->setRows(currentRow(), row);
    pushEdit(command);
    selectRows(row, row + frames.size() - 1);
}

void MainWindow::mirrorFrames()
{
    if (refuseDuringRun())
        return;
    const QList<int> rows = selectedFrameRows();
    QList<ActionInfo> mirrored;
    QStringList texts;
    bool changes = false;
    for (const int row : rows) {
        mirrored << Mirror::mirrored(m_document->frame(row));
        texts << m_document->durationText(row);
        // Compared with the stored frame before anything is replaced; one frame that differs is
        // enough. An empty selection leaves this false and ends below without a step.
        changes = changes || mirrored.last() != m_document->frame(row);
    }
    // Frames that are their own mirror image make no step.
    if (!changes)
        return;
    // All rows are replaced in one command, so a single undo restores them. The duration texts are
    // passed along to stay as typed.
    auto *command = new ReplaceRowsCommand(*m_document, FrameCommand::Kind::Mirror, rows, mirrored, texts);
    command->setRows(currentRow(), currentRow());
    // Pushed directly, because pushEdit() would select a single row and lose the selection of
    // several rows.
    m_undoStack->push(command);
}

void MainWindow::showTableMenu(const QPoint &position)
{
    fillRecentMenu();
    // For a scroll area such as the table the requested position is relative to the viewport, so
    // it is mapped from there and not from the table's outer frame. popup() returns at once,
    // without waiting for a choice.
    m_tableMenu->popup(tableWidget->viewport()->mapToGlobal(position));
}
