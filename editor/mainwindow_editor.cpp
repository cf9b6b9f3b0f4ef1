// The action frame table and the .rob files: the editor's handlers of MainWindow. The
// frames live in the document; the table is a view of it.

#include "app/mainwindow.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <utility>

#include "app/dialogs.h"
#include "editor/core/actiondocument.h"
#include "editor/framedocument.h"
#include "editor/frametablemodel.h"
#include "ui/components.h"

namespace {

// Shared by the open, append and save dialogs, so all three offer the same files.
const QString robFilter = QStringLiteral("rob Files (*.rob)");

// Slider i gives the value of servo i. The array starts zeroed, so with fewer sliders than servos
// the remaining entries stay 0, and sliders beyond servoCount are ignored.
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

// Gives -1 when the table has no current cell, because an invalid index has row -1. Callers must
// handle that: insertAction() turns it into 0, the others check the range.
int MainWindow::currentRow() const
{
    return tableWidget->currentIndex().row();
}

void MainWindow::addAction()
{
    appendFrame(sliderValues(sliderServos));
}

// The duration is not a parameter: it comes from the time field. If the field cannot be read as a
// duration, nothing is added.
void MainWindow::appendFrame(const std::array<int, ActionInfo::servoCount> &servoPos)
{
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = servoPos;
    // The typed text is stored beside the number, so the row can show the duration as it was
    // entered.
    m_document->append(frame, text);
    // The append has already happened, so count() - 1 is the new frame.
    setSelectCurrentRow(m_document->count() - 1);
}

void MainWindow::insertAction()
{
    if (m_tasks->isOnlineRunning())
        return;
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    // The new frame goes in front of the current one. With row 2 current it becomes row 2 and the
    // old one row 3; with no current row (-1) it goes to the top, which also covers an empty
    // table.
    const int row = std::max(currentRow(), 0);
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = sliderValues(sliderServos);
    m_document->insertFrames(row, {frame}, {text});
    // Inserting moves the mark along with the old frame, from 2 to 3 in that example, so it has to
    // be set back to the new one.
    setSelectCurrentRow(row);
}

void MainWindow::updateAction()
{
    if (m_tasks->isOnlineRunning())
        return;
    // Checked before the time field is read: without a current row there is no frame to overwrite.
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
    m_document->updateFrame(row, frame, text);
}

void MainWindow::deleteAction()
{
    if (m_tasks->isOnlineRunning())
        return;
    const int row = currentRow();
    if (m_document->isRow(row))
        m_document->removeFrames(row, 1);
    // Counted after the removal. Of five rows, deleting row 4 leaves 4, so the selection steps
    // back to row 3; deleting row 2 keeps row 2, now the frame that followed. When the last frame
    // goes, nothing is left to select.
    const int rows = m_document->count();
    if (rows > 0)
        setSelectCurrentRow(row >= rows ? row - 1 : row);
}

void MainWindow::deleteAllAction()
{
    // Resets the document to an empty list, which also drops the marked row.
    m_document->clear();
}

void MainWindow::moveUpAction()
{
    if (m_tasks->isOnlineRunning())
        return;
    const int row = currentRow();
    // Row 0 has nothing above it, and -1 means no current row; both end here.
    if (row <= 0 || row >= m_document->count())
        return;
    // The swap exchanges the frames but leaves the mark on its row number, so the selection must
    // follow the moved frame separately.
    m_document->swapFrames(row - 1, row);
    setSelectCurrentRow(row - 1);
}

void MainWindow::moveDownAction()
{
    if (m_tasks->isOnlineRunning())
        return;
    const int row = currentRow();
    // For the last row, row + 1 equals count(), so there is no neighbour to swap with.
    if (row < 0 || row + 1 >= m_document->count())
        return;
    m_document->swapFrames(row, row + 1);
    setSelectCurrentRow(row + 1);
}

void MainWindow::actionSelect(const QModelIndex &index)
{
    // A click on the marker column loads the frame into the sliders (and so moves the robot).
    const int row = currentRow();
    // The column and the frame loaded come from the table's current cell, not from the index
    // passed in.
    if (tableWidget->currentIndex().column() == FrameTableModel::MarkerColumn)
        updateSlidersByValue(row);
    // If the index passed in names another row than the current one, the second call decides which
    // row stays marked.
    setSelectCurrentRow(row);
    if (index.row() != row)
        setSelectCurrentRow(index.row());
}

// Keeps the document's mark and the table's current cell on the same row. A row outside the
// document, such as -1, clears the mark and leaves the table's selection alone.
void MainWindow::setSelectCurrentRow(int row)
{
    const bool inTable = m_document->isRow(row);
    m_document->setMarkedRow(inTable ? row : -1);
    if (!inTable)
        return;
    // Keeps the user's column while the row changes; without a current cell the column is -1 and
    // becomes 0.
    const int column = std::max(tableWidget->currentIndex().column(), 0);
    tableWidget->selectionModel()->setCurrentIndex(m_frameModel->index(row, column),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::updateTotalDuration()
{
    // Worked out from the whole frame list on each call; no running sum is kept that edits would
    // have to maintain.
    label_TotalTime->setText(totalDurationText(m_document->frames()));
}

void MainWindow::updateSlidersByValue(int row)
{
    if (!m_document->isRow(row))
        return;
    // Moving a slider runs the servo rule, which must not see a frame that changed under it.
    const auto servoPos = m_document->frame(row).servoPos;
    // Uses the same pairing as sliderValues(). A slider limits the value to its own range, so a
    // stored position outside it appears as the nearest end.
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
    // readAll() has no error result of its own and returns whatever it got, so without this check
    // a file cut short by a read error would pass as complete.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    *text = QString::fromUtf8(bytes);
    return true;
}

} // namespace

bool MainWindow::openActionFileUpdate(const QString &text, bool append, QString *error)
{
    // Kept in a variable because read() receives only a pointer and a length into these bytes,
    // which must stay alive during the call.
    const QByteArray utf8 = text.toUtf8();
    const ActionDocument::ReadResult result = ActionDocument::read({utf8.constData(), std::size_t(utf8.size())});
    // The text is parsed completely before the document is touched, so a file that fails leaves
    // the present frames as they were.
    if (!result.ok()) {
        // Callers that need no reason may pass null.
        if (error) {
            switch (result.error) {
            case ActionDocument::ReadResult::NotJson:
                *error = message(QStringLiteral("file_not_json"));
                break;
            case ActionDocument::ReadResult::NoActions:
                *error = message(QStringLiteral("file_no_actions"));
                break;
            default:
                *error = message(QStringLiteral("file_bad_frame"), QString::number(result.badFrame));
                break;
            }
        }
        return false;
    }
    // A readable file without frames counts as success and changes nothing.
    if (result.frames.isEmpty())
        return true;
    // Every row then shows its stored number, also the rows that were there before.
    m_document->resetFrames(append ? m_document->frames() + result.frames : result.frames);
    // Appending also selects the first row of the whole table, not the first frame added.
    setSelectCurrentRow(0);
    return true;
}

namespace {

// Open and append differ only in the dialog's caption, the append flag and the toast.
void loadActionFile(MainWindow &window, const QString &caption, bool append, const QString &toastKey)
{
    if (window.tasks().isOnlineRunning())
        return;
    const QString path = Dialogs::openFileName(&window, caption, robFilter);
    if (path.isEmpty())
        return;
    QString text;
    QString reason;
    // Reading and parsing share one reason text, so both kinds of failure end in the same warning
    // below.
    bool loaded = readWholeFile(path, &text, &reason);
    if (!loaded)
        reason = window.message(QStringLiteral("file_unreadable"), reason);
    else
        loaded = window.openActionFileUpdate(text, append, &reason);
    if (!loaded) {
        Dialogs::warning(&window, window.message(QStringLiteral("open_file_fail")),
                         window.message(QStringLiteral("open_file_fail_tip"), path + QLatin1Char('\n') + reason));
        return;
    }
    // Set only now, so that it always names the file whose frames are in the table.
    window.filePathLabel->setText(path);
    window.toolTip->showText(QStringLiteral("success"), window.message(toastKey));
}

} // namespace

void MainWindow::openFileClick()
{
    loadActionFile(*this, QString(), false, QStringLiteral("open_file"));
}

void MainWindow::integFileClick()
{
    loadActionFile(*this, message(QStringLiteral("choose_path_open")), true, QStringLiteral("integrate_file"));
}

void MainWindow::saveFileClick()
{
    if (m_tasks->isOnlineRunning())
        return;
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("save_file")), message(QStringLiteral("add_action_first")));
        return;
    }
    // The text is taken before the dialog opens, so the file gets the frames as they were at the
    // click.
    const QByteArray document = generateActionsJson().toUtf8();
    const QString path = Dialogs::saveFileName(this, message(QStringLiteral("choose_path_save")), robFilter);
    if (path.isEmpty())
        return;
    // QSaveFile writes beside the target and renames on commit: a failed save leaves the
    // old file as it was.
    QSaveFile file(path);
    // The order matters: a failed open or a short write stops the chain before commit(), and an
    // uncommitted QSaveFile discards what it wrote.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(document) == document.size() && file.commit();
    if (!saved) {
        Dialogs::warning(this, message(QStringLiteral("save_file_fail")),
                         message(QStringLiteral("save_file_fail_tip"), path + QLatin1Char('\n') + file.errorString()));
        return;
    }
    toolTip->showText(QStringLiteral("success"), message(QStringLiteral("save_file_success")));
}
