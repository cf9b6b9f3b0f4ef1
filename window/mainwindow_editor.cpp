// The action frame table and the .rob files: the editor's handlers of MainWindow. The
// frames live in the document; the table is a view of it. Every change is an undo step
// (editor/framecommands.h) pushed through pushEdit().

#include "window/mainwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSaveFile>
#include <QUndoStack>

#include <algorithm>
#include <utility>

#include "window/dialogs.h"
#include "core/document/actiondocument.h"
#include "core/document/recentfiles.h"
#include "window/framecommands.h"
#include "engine/framedocument.h"
#include "window/frametablemodel.h"
#include "window/components.h"
#include "core/document/safefile.h"

namespace {

// Limits what the dialogs list; saveDocumentAs() adds a missing suffix itself.
const QString robFilter = QStringLiteral("rob Files (*.rob)");

// Reads the sliders in servo order, servo 1 at index 0. The loop stops at the shorter of the two
// lengths, and a servo without a slider stays 0.
std::array<int, ActionInfo::servoCount> sliderValues(const QList<QSlider *> &sliders)
{
    std::array<int, ActionInfo::servoCount> values{};
    for (int i = 0; i < ActionInfo::servoCount && i < sliders.size(); ++i)
        values[std::size_t(i)] = sliders.at(i)->value();
    return values;
}

} // namespace

QString MainWindow::generateActionsJson() const
{
    return m_document->documentText();
}

// Gives -1 when the table has no current cell; callers test for that or turn it into a position of
// their own.
int MainWindow::currentRow() const
{
    return tableWidget->currentIndex().row();
}

// Takes the pose from the sliders; read_change_ui() hands the positions reported by the robot to
// the same appendFrame().
void MainWindow::addAction()
{
    appendFrame(sliderValues(sliderServos));
}

void MainWindow::appendFrame(const std::array<int, ActionInfo::servoCount> &servoPos)
{
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    // A text that gives no duration ends the call before a command is made, so no step appears.
    if (!duration)
        return;
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = servoPos;
    const int row = m_document->count();
    auto *command = new InsertRowsCommand(*m_document, FrameCommand::Kind::Add, row, {frame}, {text});
    // The first row is shown after an undo, the second after a redo: undoing an add returns to the
    // row that was current before it.
    command->setRows(currentRow(), row);
    pushEdit(command);
}

void MainWindow::insertAction()
{
    if (m_session->isOnlineRunning())
        return;
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    // Goes in before the current row, where a paste goes in after it. With row 2 current the new
    // frame takes row 2 and the old one becomes row 3. Without a current row, -1 is raised to 0
    // and the frame goes to the top.
    const int row = std::max(currentRow(), 0);
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = sliderValues(sliderServos);
    auto *command = new InsertRowsCommand(*m_document, FrameCommand::Kind::Insert, row, {frame}, {text});
    command->setRows(currentRow(), row);
    pushEdit(command);
}

void MainWindow::updateAction()
{
    if (m_session->isOnlineRunning())
        return;
    const int row = currentRow();
    if (!m_document->isRow(row))
        return;
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = sliderValues(sliderServos);
    // An update that changes nothing makes no step. That also keeps the redo steps, which any push
    // would discard.
    if (frame == m_document->frame(row) && text == m_document->durationText(row))
        return;
    auto *command = new ReplaceRowsCommand(*m_document, FrameCommand::Kind::Update, {row}, {frame}, {text});
    command->setRows(row, row);
    pushEdit(command);
}

// Removes the current row only, even when several rows are selected; cutFrames() removes them all.
void MainWindow::deleteAction()
{
    if (m_session->isOnlineRunning())
        return;
    const int row = currentRow();
    if (!m_document->isRow(row))
        return;
    const int left = m_document->count() - 1;
    auto *command = new RemoveRowsCommand(*m_document, FrameCommand::Kind::Delete, {row});
    // The frame that moves up into the gap is shown, or the new last one. Of three frames,
    // deleting row 2 gives min(2, 1) = 1, and deleting row 0 stays at 0. Deleting the only frame
    // gives -1.
    command->setRows(row, left == 0 ? -1 : std::min(row, left - 1));
    pushEdit(command);
}

void MainWindow::deleteAllAction()
{
    if (m_document->isEmpty())
        return;
    // Replaces the list with an empty one in a single step, so one undo brings all the frames
    // back. No file callback is passed, so this step does not change which file the document
    // belongs to.
    auto *command = new ResetFramesCommand(*m_document, FrameCommand::Kind::DeleteAll, {});
    command->setRows(currentRow(), -1);
    pushEdit(command);
}

void MainWindow::moveUpAction()
{
    if (m_session->isOnlineRunning())
        return;
    const int row = currentRow();
    // Row 0 has no row above it, and -1 means that no row is current.
    if (row <= 0 || row >= m_document->count())
        return;
    auto *command = new SwapRowsCommand(*m_document, FrameCommand::Kind::MoveUp, row - 1, row);
    // The selection follows the moved frame, and undo takes it back to the old row.
    command->setRows(row, row - 1);
    pushEdit(command);
}

void MainWindow::moveDownAction()
{
    if (m_session->isOnlineRunning())
        return;
    const int row = currentRow();
    // The last row has none below it to swap with.
    if (row < 0 || row + 1 >= m_document->count())
        return;
    auto *command = new SwapRowsCommand(*m_document, FrameCommand::Kind::MoveDown, row, row + 1);
    command->setRows(row, row + 1);
    pushEdit(command);
}

void MainWindow::actionSelect(const QModelIndex &index)
{
    // A click on the marker column loads the frame into the sliders (and so moves the robot).
    const int row = currentRow();
    if (tableWidget->currentIndex().column() == FrameTableModel::MarkerColumn)
        updateSlidersByValue(row);
    // Ctrl and Shift clicks build a selection of several rows: keep it.
    if (QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        return;
    setSelectCurrentRow(row);
    // If the clicked cell lies in another row than the table's current one, the clicked row has
    // the last word.
    if (index.row() != row)
        setSelectCurrentRow(index.row());
}

// Makes row the single selected, current and marked row. Any other number clears the marker and
// leaves the table's selection as it is.
void MainWindow::setSelectCurrentRow(int row)
{
    const bool inTable = m_document->isRow(row);
    // Set here as well as on currentRowChanged, because that signal stays silent when the row is
    // already the current one.
    m_document->setMarkedRow(inTable ? row : -1);
    if (!inTable)
        return;
    // Keeps the user's column when the row changes; without a current cell the -1 becomes column
    // 0.
    const int column = std::max(tableWidget->currentIndex().column(), 0);
    tableWidget->selectionModel()->setCurrentIndex(m_frameModel->index(row, column),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::updateTotalDuration()
{
    label_TotalTime->setText(totalDurationText(m_document->frames()));
}

void MainWindow::updateSlidersByValue(int row)
{
    if (!m_document->isRow(row))
        return;
    // Moving a slider runs the servo rule, which must not see a frame that changed under it.
    const auto servoPos = m_document->frame(row).servoPos;
    // Each slider that really changes runs the servo rule, which writes its position to the robot,
    // so loading a frame here also moves the robot.
    for (int i = 0; i < ActionInfo::servoCount && i < sliderServos.size(); ++i)
        sliderServos.at(i)->setValue(servoPos[std::size_t(i)]);
}

namespace {

// The whole file as UTF-8 text, or the system's reason why it cannot be read.
bool readWholeFile(const QString &path, QString *text, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, so an empty result alone cannot tell an empty file from a
    // failed read; the error state can.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    *text = QString::fromUtf8(bytes);
    return true;
}

} // namespace

bool MainWindow::readDocumentFrames(const QString &text, QList<ActionInfo> *frames, QString *error) const
{
    // Kept in a local because the view passed to read() points into these bytes.
    const QByteArray utf8 = text.toUtf8();
    const ActionDocument::ReadResult result = ActionDocument::read({utf8.constData(), std::size_t(utf8.size())});
    // A valid document without frames counts as a failure too, so callers can rely on at least one
    // frame after true. On false, *frames is not touched.
    if (result.ok() && !result.frames.isEmpty()) {
        *frames = result.frames;
        return true;
    }
    // The caller may pass null when it does not need the reason.
    if (error)
        *error = ActionDocument::problemText(
            result, [this](const QString &key, const QString &value) { return message(key, value); });
    return false;
}

bool MainWindow::openActionFileUpdate(const QString &text, bool append, QString *error)
{
    QList<ActionInfo> frames;
    // Text that cannot be read leaves the document, its file and the label as they were.
    if (!readDocumentFrames(text, &frames, error))
        return false;
    // Frames that come from no file (a group fetched from the robot, say) replace a
    // document that then belongs to no file, so Save cannot write them over the old one.
    const QString fileBefore = m_filePath;
    const QString fileAfter = append ? m_filePath : QString();
    const QString labelBefore = filePathLabel->text();
    const QString labelAfter = append ? labelBefore : QString();
    // Every row then shows its stored number, also the rows that were there before.
    auto *command = new ResetFramesCommand(*m_document, append ? FrameCommand::Kind::Append : FrameCommand::Kind::Load,
                                           append ? m_document->frames() + frames : frames, {},
                                           [this, fileBefore, fileAfter, labelBefore, labelAfter](bool redone) {
                                               setDocumentFile(redone ? fileAfter : fileBefore);
                                               filePathLabel->setText(redone ? labelAfter : labelBefore);
                                           });
    // The first frame is shown afterwards, also after an append, and undo goes back to the row
    // that was current.
    command->setRows(currentRow(), 0);
    pushEdit(command);
    return true;
}

bool MainWindow::loadFile(const QString &path, bool append)
{
    QString text;
    QString reason;
    QList<ActionInfo> frames;
    // An unreadable file and an unreadable document end in the same warning below; the second
    // check runs only when the first has passed.
    bool loaded = readWholeFile(path, &text, &reason);
    if (!loaded)
        reason = message(QStringLiteral("file_unreadable"), reason);
    else
        loaded = readDocumentFrames(text, &frames, &reason);
    if (!loaded) {
        Dialogs::warning(this, message(QStringLiteral("open_file_fail")),
                         message(QStringLiteral("open_file_fail_tip"), path + QLatin1Char('\n') + reason));
        // Only a file that no longer exists leaves the recent list; one that is there but cannot
        // be read stays. Without a started session the list is not touched at all.
        if (m_sessionStarted && !QFileInfo::exists(path))
            RecentFiles::forget(path);
        return false;
    }
    // Undoing the open brings back the frames and the file they belonged to; an appended
    // file does not become the one Save writes to.
    const QString fileBefore = m_filePath;
    const QString fileAfter = append ? m_filePath : path;
    const QString labelBefore = filePathLabel->text();
    auto *command = new ResetFramesCommand(*m_document, append ? FrameCommand::Kind::Append : FrameCommand::Kind::Open,
                                           append ? m_document->frames() + frames : frames, {},
                                           [this, fileBefore, fileAfter, labelBefore, path](bool redone) {
                                               setDocumentFile(redone ? fileAfter : fileBefore);
                                               // It always names the file whose frames were loaded last.
                                               filePathLabel->setText(redone ? path : labelBefore);
                                           });
    command->setRows(currentRow(), 0);
    pushEdit(command);
    // Has to follow the push, since setClean() marks the current index. After an open the frames
    // match the file; after an append they do not, so the document stays unsaved.
    if (!append)
        m_undoStack->setClean();
    if (m_sessionStarted)
        RecentFiles::remember(path);
    toolTip->showText(QStringLiteral("success"),
                      message(append ? QStringLiteral("integrate_file") : QStringLiteral("open_file")));
    return true;
}

void MainWindow::openFileClick()
{
    // During a run the call ends before maybeSave() is reached, so the user is not asked.
    // Otherwise the question comes before the file dialog.
    if (m_session->isOnlineRunning() || !maybeSave())
        return;
    const QString path = Dialogs::openFileName(this, QString(), robFilter);
    if (!path.isEmpty())
        loadFile(path, false);
}

// Opens a known path without a dialog. False means a run, a refusal from maybeSave() or a failed
// load.
bool MainWindow::openFilePath(const QString &path)
{
    if (m_session->isOnlineRunning() || !maybeSave())
        return false;
    return loadFile(path, false);
}

// Does not call maybeSave(): the frames already in the document stay, and the append can be
// undone.
void MainWindow::integFileClick()
{
    if (m_session->isOnlineRunning())
        return;
    const QString path = Dialogs::openFileName(this, message(QStringLiteral("choose_path_open")), robFilter);
    if (!path.isEmpty())
        loadFile(path, true);
}

void MainWindow::saveFileClick()
{
    if (m_session->isOnlineRunning())
        return;
    saveDocument();
}

void MainWindow::saveAsClick()
{
    if (m_session->isOnlineRunning())
        return;
    saveDocumentAs();
}

bool MainWindow::saveDocument()
{
    if (m_filePath.isEmpty())
        return saveDocumentAs();
    // Nothing is written for an empty document, so the file keeps its old frames.
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("save_file")), message(QStringLiteral("add_action_first")));
        return false;
    }
    return writeDocumentTo(m_filePath);
}

bool MainWindow::saveDocumentAs()
{
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("save_file")), message(QStringLiteral("add_action_first")));
        return false;
    }
    QString path = Dialogs::saveFileName(this, message(QStringLiteral("choose_path_save")), robFilter);
    if (path.isEmpty())
        return false;
    // A name without a suffix gets one: "walk" and "walk." both become "walk.rob", while
    // "walk.txt" stays as typed. The name of an existing folder is not extended.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).isDir()) {
        path += path.endsWith(QLatin1Char('.')) ? QStringLiteral("rob") : QStringLiteral(".rob");
        // The dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(path) &&
            Dialogs::question(this, message(QStringLiteral("save_replace")),
                              message(QStringLiteral("save_replace_tip"), path)) != QMessageBox::Yes)
            return false;
    }
    return writeDocumentTo(path);
}

// The common end of Save and Save As. The path, the clean state and the recent list change only
// after the write has succeeded.
bool MainWindow::writeDocumentTo(const QString &path)
{
    const QByteArray document = generateActionsJson().toUtf8();
    // A failed save leaves the old file as it was and names the system's reason.
    QString error;
    if (!SafeFile::write(path, document, &error)) {
        Dialogs::warning(this, message(QStringLiteral("save_file_fail")),
                         message(QStringLiteral("save_file_fail_tip"), path + QLatin1Char('\n') + error));
        return false;
    }
    // Set before setClean(), whose cleanChanged updates the window title, so that update runs with
    // the new file in place.
    setDocumentFile(path);
    m_undoStack->setClean();
    if (m_sessionStarted)
        RecentFiles::remember(path);
    toolTip->showText(QStringLiteral("success"), message(QStringLiteral("save_file_success")));
    return true;
}
