/*
 * Ties one frame document to its file, its undo history and its autosave. Edits arrive as commands
 * through push(), and the undo stack's clean mark is the record of whether the document is
 * modified: it drives the title, the question before the document is replaced, and the autosave
 * timer. Files are read and written through runOffThread(), while messages and commands are made
 * once it has returned. The commands built here carry a callback that switches the file path and
 * label along with the frames. Until startSession() nothing is autosaved or added to the recent
 * files; close() ends autosaving.
 */
#include "window/documentsession.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>
#include <QWidget>

#include "core/document/actiondocument.h"
#include "core/document/autosavestore.h"
#include "core/document/groupcheck.h"
#include "core/document/recentfiles.h"
#include "core/document/safefile.h"
#include "core/document/framedocument.h"
#include "engine/robotsession.h"
#include "window/autosavewriter.h"
#include "window/components.h"
#include "window/framecommands.h"
#include "window/framesreader.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/offthread.h"

namespace {

// Warnings and worse are logged unless the logging rules say otherwise.
Q_LOGGING_CATEGORY(lcAutosave, "strider.autosave", QtWarningMsg)

constexpr int undoLimit = 1000;
// The longest a change waits for its autosave to start: edits at 0 s and 4 s both go into the one
// begun at 5 s.
constexpr int autosaveDelayMs = 5000;
const QString robFilter = QStringLiteral("rob Files (*.rob)");
const QString appVersion = QStringLiteral("1.1");

// The owner becomes the action's parent and deletes it. The first key in the list is the primary
// shortcut, and an empty list gives an action without one.
QAction *makeAction(QObject *owner, const char *name, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    return action;
}

// A file read and parsed off the UI thread; the texts are made on the UI thread.
struct ReadFile
{
    QString unreadable; // the system's reason
    // At most one failure is set, and result means something only when there is none; loadFile()
    // therefore tests the failures first.
    bool notRegular = false;
    GroupCheck::Problem size;
    ActionDocument::ReadResult result;
};

// Stops at the first failure and records it. It works on its own locals and touches no session
// state, so it can run outside the UI thread.
ReadFile readFile(const QString &path)
{
    ReadFile read;
    // Only a regular file: a FIFO or a device would hold the reading thread waiting for
    // input, and the window with it.
    const QFileInfo info(path);
    // A missing path or a folder is let through on purpose: open() then fails and supplies the
    // system's reason.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        read.notRegular = true;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.unreadable = file.errorString();
        return read;
    }
    // A file beyond the limit of action documents is not read at all.
    read.size = GroupCheck::checkSize(file.size());
    if (!read.size.ok())
        return read;
    // One byte more than the limit is asked for, so a file that grew after the size check is seen
    // as too large below instead of being cut off at the limit and parsed as if whole.
    const QByteArray bytes = file.read(GroupCheck::maxDocumentBytes + 1);
    // A read that breaks off returns the bytes it got so far, so only the error state shows that
    // they are incomplete.
    if (file.error() != QFileDevice::NoError) {
        read.unreadable = file.errorString();
        return read;
    }
    read.size = GroupCheck::checkSize(bytes.size());
    if (read.size.ok())
        read.result = ActionDocument::read({bytes.constData(), std::size_t(bytes.size())});
    return read;
}

} // namespace

// The document, session, notifier and language controller are kept by reference and the label by
// pointer, so they must outlive this object. The order of the connections matters: the slots that
// set the undo and redo texts have to run after those of the actions themselves.
DocumentSession::DocumentSession(FrameDocument &document, QLabel *pathLabel, RobotSession &session, Notifier &notifier,
                                 const LanguageController &language, QObject *parent)
    : QObject(parent), m_document(document), m_pathLabel(pathLabel), m_session(session), m_notifier(notifier),
      m_language(language)
{
    setObjectName(QStringLiteral("documentSession"));
    m_undoStack = new QUndoStack(this);
    // Qt accepts a limit only while the stack is empty. Beyond 1000 steps the oldest are dropped;
    // once the saved state is among them, undoing can no longer make the document unmodified.
    m_undoStack->setUndoLimit(undoLimit);

    // The stack keeps the actions' enabled states; the session decides whether a step may
    // be replayed now, and names the steps in the window's language.
    m_undo = m_undoStack->createUndoAction(this);
    m_undo->setObjectName(QStringLiteral("actionUndo"));
    m_undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    // Every link from the action into the stack goes: the session decides.
    QObject::disconnect(m_undo, nullptr, m_undoStack, nullptr);
    connect(m_undo, &QAction::triggered, this, &DocumentSession::undo);
    m_redo = m_undoStack->createRedoAction(this);
    m_redo->setObjectName(QStringLiteral("actionRedo"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    QObject::disconnect(m_redo, nullptr, m_undoStack, nullptr);
    connect(m_redo, &QAction::triggered, this, &DocumentSession::redo);
    // Connected after the actions' own updates, which set the texts in Qt's language.
    connect(m_undoStack, &QUndoStack::undoTextChanged, this, &DocumentSession::updateUndoRedoTexts);
    connect(m_undoStack, &QUndoStack::redoTextChanged, this, &DocumentSession::updateUndoRedoTexts);

    m_new = makeAction(this, "actionNew", {QKeySequence(Qt::CTRL | Qt::Key_N)});
    m_open = makeAction(this, "actionOpen", {QKeySequence(Qt::CTRL | Qt::Key_O)});
    m_append = makeAction(this, "actionAppend", {});
    m_save = makeAction(this, "actionSave", {QKeySequence(Qt::CTRL | Qt::Key_S)});
    m_saveAs = makeAction(this, "actionSaveAs", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    connect(m_new, &QAction::triggered, this, &DocumentSession::newDocument);
    connect(m_open, &QAction::triggered, this, &DocumentSession::openFile);
    connect(m_append, &QAction::triggered, this, &DocumentSession::appendFile);
    connect(m_save, &QAction::triggered, this, &DocumentSession::save);
    connect(m_saveAs, &QAction::triggered, this, &DocumentSession::saveAs);
    for (QAction *action : {m_undo, m_redo, m_new, m_open, m_append, m_save, m_saveAs})
        keepShortcutToolTip(action);

    // A menu is a widget and cannot be a child of this plain QObject, so it gets the dialog
    // parent, and the destructor deletes it explicitly.
    m_recentMenu = new QMenu(m_notifier.dialogParent());
    m_recentMenu->setObjectName(QStringLiteral("menuRecentFiles"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &DocumentSession::fillRecentMenu);

    m_autosave = std::make_unique<AutosaveWriter>();
    connect(m_autosave.get(), &AutosaveWriter::written, this, &DocumentSession::autosaveWritten);
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(autosaveDelayMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, &DocumentSession::writeAutosave);
    // indexChanged covers push, undo and redo. cleanChanged is needed as well, because saving
    // marks the stack clean without moving its index.
    connect(m_undoStack, &QUndoStack::indexChanged, this, &DocumentSession::stepsChanged);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, [this] {
        updateTitle();
        stepsChanged();
    });
}

DocumentSession::~DocumentSession()
{
    // The stack, destroyed later as a child, must not call back into a half-destroyed session.
    m_undoStack->disconnect(this);
    // Its parent is a widget that does not go with this session, so it would otherwise stay
    // behind.
    delete m_recentMenu;
}

QString DocumentSession::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

// The clean mark is a position in the history: saved after step 3, the document is modified when
// undone to step 2 and unmodified again when redone to step 3.
bool DocumentSession::isModified() const
{
    return !m_undoStack->isClean();
}

// "[*]" is Qt's placeholder in a window title, shown as an asterisk while the window is marked
// modified. A file walk.rob gives "Strider V1.1 - walk.rob[*]".
QString DocumentSession::title() const
{
    QString title = QStringLiteral("Strider V") + appVersion;
    if (!m_filePath.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(m_filePath).fileName();
    return title + QStringLiteral("[*]");
}

void DocumentSession::updateTitle()
{
    emit titleChanged(title(), isModified());
}

// The title is refreshed even when the path stays the same, but fileChanged goes out only for a
// real change. m_filePath is set first, so that title() and the listeners see the new file.
void DocumentSession::setFile(const QString &path)
{
    const bool changed = path != m_filePath;
    m_filePath = path;
    updateTitle();
    if (changed)
        emit fileChanged(path);
}

void DocumentSession::setPathLabel(const QString &path)
{
    m_pathLabel->setText(QDir::toNativeSeparators(path));
}

// True means that the caller must leave the document alone.
bool DocumentSession::refuseDuringRun() const
{
    // The robot is being sent these rows and the table follows its progress.
    return m_session.isOnlineRunning();
}

// Takes a command not yet on the stack, which owns it from push() on. The row is read beforehand
// because push() may merge the command into the previous one and delete it.
void DocumentSession::push(FrameCommand *command)
{
    const int row = command->rowAfterRedo();
    m_undoStack->push(command);
    emit rowToShow(row);
}

// ---- undo ----

void DocumentSession::undo()
{
    // Both conditions are tested here because the stack's own handling of the trigger was
    // disconnected. canUndo() also guarantees that index() - 1 below is a valid position.
    if (refuseDuringRun() || !m_undoStack->canUndo())
        return;
    // index() is the position of the next step to redo, so the step to undo lies just before it.
    // With three steps and the last one undone, index() is 2: undo takes command 1, redo takes
    // command 2.
    const auto *command = dynamic_cast<const FrameCommand *>(m_undoStack->command(m_undoStack->index() - 1));
    // Read before the step runs, as the stack may delete a command that has become obsolete. A
    // command of another class has no row to name and gives -1.
    const int row = command ? command->rowAfterUndo() : -1;
    m_undoStack->undo();
    emit rowToShow(row);
}

void DocumentSession::redo()
{
    // The mirror of undo(): the step is the one at index() itself, and the row shown is the one
    // after redoing.
    if (refuseDuringRun() || !m_undoStack->canRedo())
        return;
    const auto *command = dynamic_cast<const FrameCommand *>(m_undoStack->command(m_undoStack->index()));
    const int row = command ? command->rowAfterRedo() : -1;
    m_undoStack->redo();
    emit rowToShow(row);
}

void DocumentSession::updateUndoRedoTexts()
{
    // The caption comes from the command's kind, not from its text, so a change of language
    // renames steps already on the stack. An empty caption selects the plain wording without a
    // step name.
    const auto captionAt = [this](int index) {
        const auto *command = dynamic_cast<const FrameCommand *>(m_undoStack->command(index));
        return command ? editCaption(int(command->kind())) : QString();
    };
    const QString undone = m_undoStack->canUndo() ? captionAt(m_undoStack->index() - 1) : QString();
    const QString redone = m_undoStack->canRedo() ? captionAt(m_undoStack->index()) : QString();
    m_undo->setText(undone.isEmpty() ? message(QStringLiteral("action_undo"))
                                     : message(QStringLiteral("action_undo_named"), undone));
    m_redo->setText(redone.isEmpty() ? message(QStringLiteral("action_redo"))
                                     : message(QStringLiteral("action_redo_named"), redone));
}

// The kind arrives as an int and is cast back. There is no default label, so a switch warning can
// point at a kind added later; a value without a case yields an empty string, and the action then
// shows its unnamed text.
QString DocumentSession::editCaption(int kind) const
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
    case FrameCommand::Kind::New:
        return message(QStringLiteral("edit_new"));
    }
    return QString();
}

// To be called once the language controller has its new language; it fetches the texts again,
// including the captions of the steps next to be undone and redone.
void DocumentSession::retranslate()
{
    updateUndoRedoTexts();
    m_recentMenu->setTitle(message(QStringLiteral("action_recent")));
    setActionTexts(m_new, message(QStringLiteral("action_new")), message(QStringLiteral("status_actionNew")));
    setActionTexts(m_open, message(QStringLiteral("action_open")), message(QStringLiteral("status_actionOpen")));
    setActionTexts(m_append, message(QStringLiteral("action_append")), message(QStringLiteral("status_actionAppend")));
    setActionTexts(m_save, message(QStringLiteral("action_save")), message(QStringLiteral("status_actionSave")));
    setActionTexts(m_saveAs, message(QStringLiteral("action_save_as")), message(QStringLiteral("status_actionSaveAs")));
    // The empty text leaves the one just set by updateUndoRedoTexts() in place; only the status
    // tip changes.
    setActionTexts(m_undo, QString(), message(QStringLiteral("status_actionUndo")));
    setActionTexts(m_redo, QString(), message(QStringLiteral("status_actionRedo")));
}

// ---- files ----

bool DocumentSession::maybeSave()
{
    // True means that the caller may replace or close the document.
    if (!isModified())
        return true;
    const QString name = m_filePath.isEmpty() ? message(QStringLiteral("untitled")) : QFileInfo(m_filePath).fileName();
    switch (m_notifier.saveChanges(message(QStringLiteral("save_changes")),
                                   message(QStringLiteral("save_changes_tip"), name))) {
    case QMessageBox::Save:
        // A save that fails or is cancelled returns false, which also stops whatever the user was
        // about to do, so the changes are not lost.
        return saveDocument();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void DocumentSession::newDocument()
{
    // The run is tested first, so nobody is asked about saving for a command that is then refused.
    if (refuseDuringRun() || !maybeSave())
        return;
    // Captured by value in the callback: the command stays on the stack, and by the time it is
    // undone the member and the label hold something else.
    const QString fileBefore = m_filePath;
    const QString labelBefore = m_pathLabel->text();
    // Undoing it brings back the frames and the file they belonged to.
    auto *command = new ResetFramesCommand(m_document, FrameCommand::Kind::New, {}, {},
                                           [this, fileBefore, labelBefore](bool redone) {
                                               setFile(redone ? QString() : fileBefore);
                                               m_pathLabel->setText(redone ? QString() : labelBefore);
                                           });
    // Undoing returns to the row marked now; the emptied document has no row to show, hence -1.
    command->setRows(m_document.markedRow(), -1);
    push(command);
    // An empty new document needs no saving. The clean mark moves here from its earlier place, so
    // undoing this step makes the old frames count as modified even if they had been saved.
    m_undoStack->setClean();
}

// On failure the document is unchanged and false is returned. It checks neither for a run nor for
// unsaved changes, so that is up to the caller; the replaced frames come back with undo.
bool DocumentSession::loadDocumentText(const QString &text, QString *error)
{
    QList<ActionInfo> frames;
    if (!readFramesText(text, m_language, &frames, error))
        return false;
    // Frames that come from no file replace a document that then belongs to no file, so
    // Save cannot write them over the old one.
    const QString fileBefore = m_filePath;
    const QString labelBefore = m_pathLabel->text();
    auto *command = new ResetFramesCommand(m_document, FrameCommand::Kind::Load, frames, {},
                                           [this, fileBefore, labelBefore](bool redone) {
                                               setFile(redone ? QString() : fileBefore);
                                               m_pathLabel->setText(redone ? QString() : labelBefore);
                                           });
    command->setRows(m_document.markedRow(), 0);
    // The stack is not marked clean, as these frames are in no file yet: the document counts as
    // modified and Save will ask for a path.
    push(command);
    return true;
}

std::function<void()> DocumentSession::slowNote(const QString &note) const
{
    // A large file on a slow disk: the status bar says what the window is busy with.
    return [this, note] {
        // Override cursors form a stack, so this one must be matched by one
        // restoreOverrideCursor(), which the callers pass to runOffThread() as its last argument.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_notifier.note(note);
    };
}

// Reads the file, then replaces the frames or, with append, adds to them, as one undoable step.
// Until reading and parsing have both succeeded the document is untouched. Questions about unsaved
// changes or a run belong to the callers.
bool DocumentSession::loadFile(const QString &path, bool append)
{
    // One flag serves loading and saving, so neither can start while the other is under way. The
    // second request is dropped without a message.
    if (m_busyWithFile)
        return false;
    m_busyWithFile = true;
    // Filled by the worker through a reference and used right after runOffThread(), which
    // therefore must not return before the work is done.
    ReadFile read;
    runOffThread([&read, path] { read = readFile(path); },
                 slowNote(message(QStringLiteral("file_opening"), QFileInfo(path).fileName())),
                 [] { QGuiApplication::restoreOverrideCursor(); });
    m_busyWithFile = false;
    QString reason;
    QList<ActionInfo> frames;
    bool loaded = false;
    // Tested in the order in which readFile() gives up. After an early exit result still has its
    // initial value, so it may be looked at only when the earlier tests have passed.
    if (read.notRegular) {
        reason = message(QStringLiteral("file_unreadable"), message(QStringLiteral("cli_not_regular_file")));
    } else if (!read.unreadable.isEmpty()) {
        reason = message(QStringLiteral("file_unreadable"), read.unreadable);
    } else if (!read.size.ok()) {
        reason = GroupCheck::describe(read.size, [this](const QString &key) { return message(key); });
    } else if (read.result.ok() && !read.result.frames.isEmpty()) {
        frames = std::move(read.result.frames);
        loaded = true;
    } else {
        // A file that parses but holds no frames ends here too and is reported as a failure.
        reason = ActionDocument::problemText(
            read.result, [this](const QString &key, const QString &value) { return message(key, value); });
    }
    // A path that no longer exists also leaves the recent files, while one that exists but cannot
    // be read stays listed.
    if (!loaded) {
        m_notifier.warning(message(QStringLiteral("open_file_fail")),
                           message(QStringLiteral("open_file_fail_tip"), path + QLatin1Char('\n') + reason));
        if (m_started && !QFileInfo::exists(path))
            RecentFiles::forget(path);
        return false;
    }
    // Undoing the open brings back the frames and the file they belonged to; an appended
    // file does not become the one Save writes to.
    const QString fileBefore = m_filePath;
    // Decides where Save writes after redoing: to the opened file, or after an append to the file
    // the document already had, if there was one.
    const QString fileAfter = append ? m_filePath : path;
    const QString labelBefore = m_pathLabel->text();
    const QString labelAfter = QDir::toNativeSeparators(path);
    // An append builds the complete new list, old frames first: 12 frames and a file of 5 give 17.
    auto *command = new ResetFramesCommand(m_document, append ? FrameCommand::Kind::Append : FrameCommand::Kind::Open,
                                           append ? m_document.frames() + frames : frames, {},
                                           [this, fileBefore, fileAfter, labelBefore, labelAfter](bool redone) {
                                               setFile(redone ? fileAfter : fileBefore);
                                               // It names the file whose frames were loaded last.
                                               m_pathLabel->setText(redone ? labelAfter : labelBefore);
                                           });
    command->setRows(m_document.markedRow(), 0);
    push(command);
    // An opened document equals its file and is marked clean. After an append it differs from its
    // file, so it stays modified.
    if (!append)
        m_undoStack->setClean();
    // Appended files are remembered as well as opened ones.
    if (m_started)
        RecentFiles::remember(path);
    m_notifier.toast(Notifier::Kind::Success,
                     message(append ? QStringLiteral("integrate_file") : QStringLiteral("open_file")));
    return true;
}

void DocumentSession::openFile()
{
    // The question about unsaved changes comes before the file dialog. Choosing Discard and then
    // cancelling the dialog leaves the frames as they are, still modified.
    if (refuseDuringRun() || !maybeSave())
        return;
    const QString path = m_notifier.openFileName(QStringLiteral("open"), QString(), robFilter);
    if (!path.isEmpty())
        loadFile(path, false);
}

// As openFile(), with the path already known; the recent files menu uses it. False covers a run, a
// refusal by the user and a failed load alike.
bool DocumentSession::openFilePath(const QString &path)
{
    if (refuseDuringRun() || !maybeSave())
        return false;
    return loadFile(path, false);
}

void DocumentSession::appendFile()
{
    // No question about unsaved changes: the present frames are kept.
    if (refuseDuringRun())
        return;
    const QString path =
        m_notifier.openFileName(QStringLiteral("append"), message(QStringLiteral("choose_path_open")), robFilter);
    if (!path.isEmpty())
        loadFile(path, true);
}

void DocumentSession::save()
{
    if (refuseDuringRun())
        return;
    saveDocument();
}

void DocumentSession::saveAs()
{
    if (refuseDuringRun())
        return;
    saveDocumentAs();
}

// True only when the document has been written. maybeSave() relies on this to decide whether the
// document may be replaced.
bool DocumentSession::saveDocument()
{
    if (m_filePath.isEmpty())
        return saveDocumentAs();
    // An empty document never overwrites the file; the user is told to add an action first.
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("save_file")), message(QStringLiteral("add_action_first")));
        return false;
    }
    return writeTo(m_filePath);
}

bool DocumentSession::saveDocumentAs()
{
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("save_file")), message(QStringLiteral("add_action_first")));
        return false;
    }
    QString path =
        m_notifier.saveFileName(QStringLiteral("save"), message(QStringLiteral("choose_path_save")), robFilter);
    if (path.isEmpty())
        return false;
    // Only a name without a suffix is completed: "walk" and "walk." both become "walk.rob", while
    // "walk.txt" stays. A folder is left as it is, so no file is made beside it under a similar
    // name.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).isDir()) {
        path += path.endsWith(QLatin1Char('.')) ? QStringLiteral("rob") : QStringLiteral(".rob");
        // The dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(path) &&
            m_notifier.question(message(QStringLiteral("save_replace")),
                                message(QStringLiteral("save_replace_tip"), path)) != QMessageBox::Yes)
            return false;
    }
    return writeTo(path);
}

// The one place that writes the document to a file of the user's. The path becomes the document's
// file only after the write has succeeded.
bool DocumentSession::writeTo(const QString &path)
{
    if (m_busyWithFile)
        return false;
    // The text is made and written (and synced to the disk) off the UI thread, from the
    // frames as they are now; they are shared, not copied.
    const QList<ActionInfo> frames = m_document.frames();
    QString error;
    bool noSpace = false;
    bool written = false;
    GroupCheck::Problem size;
    m_busyWithFile = true;
    // The lambda reaches the locals by reference, so they must stay alive until runOffThread()
    // returns. Only plain results are set in it; the messages are made from them afterwards.
    runOffThread(
        [&] {
            const QByteArray bytes = ActionDocument::writeBytes(frames);
            // What could not be opened again is not saved.
            size = GroupCheck::checkSize(bytes.size());
            if (size.ok())
                written = SafeFile::write(path, bytes, &error, &noSpace);
        },
        slowNote(message(QStringLiteral("file_saving"), QFileInfo(path).fileName())),
        [] { QGuiApplication::restoreOverrideCursor(); });
    m_busyWithFile = false;
    if (!size.ok())
        error = GroupCheck::describe(size, [this](const QString &key) { return message(key); });
    // A failed save leaves the old file as it was and names the system's reason.
    if (!written) {
        // The translated text for a full disk replaces the system's wording.
        if (noSpace)
            error = message(QStringLiteral("disk_full"));
        m_notifier.warning(message(QStringLiteral("save_file_fail")),
                           message(QStringLiteral("save_file_fail_tip"), path + QLatin1Char('\n') + error));
        return false;
    }
    // Sent for each successful save, also to the same path, whereas setFile() reports only a
    // change of path.
    emit savedTo(path);
    setFile(path);
    setPathLabel(path);
    // Comes after setFile() so that the title sent by cleanChanged names the new file. The same
    // signal runs stepsChanged(), which removes the autosave that is no longer needed.
    m_undoStack->setClean();
    if (m_started)
        RecentFiles::remember(path);
    m_notifier.toast(Notifier::Kind::Success, message(QStringLiteral("save_file_success")));
    return true;
}

// ---- autosave ----

void DocumentSession::setAutosaveDelay(int milliseconds)
{
    m_autosaveTimer->setInterval(milliseconds);
}

QString DocumentSession::autosavePath() const
{
    return m_autosave->path();
}

// Runs after each move in the history and each change of the clean mark. It either drops the
// autosave or makes sure that one is due.
void DocumentSession::stepsChanged()
{
    if (!isModified()) {
        // The document equals its file (or the empty start): nothing to restore.
        m_autosaveTimer->stop();
        m_autosave->remove();
        return;
    }
    // Not restarted by later changes: every change reaches the autosave within the delay.
    if (m_started && !m_autosaveTimer->isActive() && !m_closed)
        m_autosaveTimer->start();
}

void DocumentSession::writeAutosave()
{
    // Tested again when the timer fires, since this slot writes whatever the document then holds.
    if (!m_started || m_closed || !isModified())
        return;
    // The path goes along so that a restored document knows its file. The outcome comes back
    // through autosaveWritten().
    m_autosave->write(m_document.frames(), m_filePath);
}

void DocumentSession::autosaveWritten(bool ok, const QString &systemReason, bool noSpace)
{
    emit autosaveFinished(ok);
    if (ok) {
        // After a success the next failure is shown again.
        m_autosaveFailureShown = false;
        return;
    }
    const QString reason = noSpace ? message(QStringLiteral("disk_full")) : systemReason;
    // Each failure is logged, also those that bring no toast.
    qCWarning(lcAutosave).noquote() << "autosave to" << m_autosave->folder() << "failed:" << reason;
    // Once until it works again: a full disk must not bring a toast every few seconds.
    if (!m_autosaveFailureShown) {
        m_autosaveFailureShown = true;
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("autosave_fail"), reason));
    }
}

void DocumentSession::removeAutosave()
{
    // The timer stops first; a pending one would write the autosave again after its removal.
    m_autosaveTimer->stop();
    m_autosave->remove();
}

void DocumentSession::close()
{
    // Set before the removal, and never cleared: from here on stepsChanged() does not start the
    // timer and writeAutosave() does nothing.
    m_closed = true;
    removeAutosave();
}

// Turns autosaving and the recent files on, then offers work left behind. At most one document is
// restored: the loop passes over unreadable and discarded ones and ends at the first that is
// restored or put off.
void DocumentSession::startSession()
{
    m_started = true;
    // Picks up changes made before the start, for which no timer was running.
    stepsChanged();
    while (auto orphan = m_autosave->takeOrphan()) {
        QList<ActionInfo> frames;
        if (!readFramesText(orphan->documentText, m_language, &frames, nullptr)) {
            // An emptied document, or one no longer readable: nothing to give back.
            AutosaveStore::discard(*orphan);
            continue;
        }
        const QString name =
            orphan->filePath.isEmpty() ? message(QStringLiteral("untitled")) : QFileInfo(orphan->filePath).fileName();
        // The work is what the user is after: restoring is the default. Only Discard lets it
        // go; "not now" leaves it (and its lock, released below) for the next start.
        const QMessageBox::StandardButton answer =
            m_notifier.restoreWork(message(QStringLiteral("restore_title")),
                                   message(QStringLiteral("restore_tip"), name) + QStringLiteral("\n\n") +
                                       message(QStringLiteral("restore_later_tip")));
        if (answer == QMessageBox::Discard) {
            AutosaveStore::discard(*orphan);
            continue;
        }
        if (answer != QMessageBox::Yes)
            return;
        const QString fileBefore = m_filePath;
        // Save will write to the file the work came from. If it had none the path is empty, and
        // Save asks for one.
        const QString fileAfter = orphan->filePath;
        const QString labelBefore = m_pathLabel->text();
        const QString labelAfter = QDir::toNativeSeparators(orphan->filePath);
        auto *command = new ResetFramesCommand(m_document, FrameCommand::Kind::Restore, frames, {},
                                               [this, fileBefore, fileAfter, labelBefore, labelAfter](bool redone) {
                                                   setFile(redone ? fileAfter : fileBefore);
                                                   m_pathLabel->setText(redone ? labelAfter : labelBefore);
                                               });
        command->setRows(m_document.markedRow(), 0);
        push(command);
        // Differs from its file until saved, whatever is undone.
        m_undoStack->resetClean();
        // Done last, when the document already counts as modified, so stepsChanged() has no cause
        // to remove the autosave taken over here. The orphan is moved from and must not be used
        // afterwards.
        m_autosave->adopt(std::move(*orphan));
        return;
    }
}

// ---- recent files ----

void DocumentSession::fillRecentMenu()
{
    // Rebuilt each time the menu is about to open, as the list may have changed since. clear()
    // also deletes the actions that belong to the menu.
    m_recentMenu->clear();
    const QStringList files = RecentFiles::load();
    for (const QString &path : files) {
        QAction *action = m_recentMenu->addAction(QDir::toNativeSeparators(path));
        action->setData(path);
        // The path is captured by value because the list is local. Going through openFilePath()
        // brings the same questions as Open.
        connect(action, &QAction::triggered, this, [this, path] { openFilePath(path); });
    }
    // A disabled entry tells that the list is empty, where the menu would otherwise have nothing
    // to show.
    if (files.isEmpty())
        m_recentMenu->addAction(message(QStringLiteral("recent_none")))->setEnabled(false);
}
