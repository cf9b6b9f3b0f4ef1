// The action frame table and the .rob files: the editor's handlers of MainWindow.
//
// Every cell the program writes is a new item put with setItem, never setText on an item
// already in the table: after rows are inserted or removed, Qt's table model looks an
// existing item up by a linear search on each change, which would make renumbering
// 10,000 rows quadratic. The program's own writes run with the table's signals blocked,
// so cellChanged reaches tableChanged only for a cell the user committed.

#include "app/mainwindow.h"

#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <algorithm>
#include <utility>

#include "app/dialogs.h"
#include "editor/core/actiondocument.h"
#include "ui/components.h"

namespace {

const QString robFilter = QStringLiteral("rob Files (*.rob)");

constexpr int markerColumn = 0;
constexpr int numberColumn = 1;
constexpr int durationColumn = 2;
constexpr int firstServoColumn = 3;

QTableWidgetItem *markerCell()
{
    auto *item = new QTableWidgetItem(QIcon(QStringLiteral(":/images/index.png")), QString());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem *numberCell(int row)
{
    auto *item = new QTableWidgetItem(QString::number(row + 1));
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem *durationCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QTableWidgetItem *servoCell(int value)
{
    auto *item = new QTableWidgetItem(QString::number(value));
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Columns 2 to 10 of a row; the caller blocks the table's signals.
void writeFrameCells(QTableWidget *table, int row, const QString &durationText,
                     const std::array<int, ActionInfo::servoCount> &servoPos)
{
    table->setItem(row, durationColumn, durationCell(durationText));
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        table->setItem(row, firstServoColumn + i, servoCell(servoPos[std::size_t(i)]));
}

// A whole new row: empty marker cell, number, duration text and servo values.
void writeNewRow(QTableWidget *table, int row, const QString &durationText,
                 const std::array<int, ActionInfo::servoCount> &servoPos)
{
    table->setItem(row, markerColumn, new QTableWidgetItem());
    table->setItem(row, numberColumn, numberCell(row));
    writeFrameCells(table, row, durationText, servoPos);
}

// Rows before `from` already carry their numbers. The view hears of the whole column
// once instead of once per cell, which halves the cost on a long table.
void renumberFrom(QTableWidget *table, int from)
{
    const QSignalBlocker blocker(table);
    const int rows = table->rowCount();
    const int first = std::max(from, 0);
    if (first >= rows)
        return;
    QAbstractItemModel *model = table->model();
    {
        const QSignalBlocker quiet(model);
        for (int row = first; row < rows; ++row)
            table->setItem(row, numberColumn, numberCell(row));
    }
    emit model->dataChanged(model->index(first, numberColumn), model->index(rows - 1, numberColumn));
}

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
    return ActionDocument::write(actionsInfo);
}

void MainWindow::addAction()
{
    appendFrame(sliderValues(sliderServos));
}

void MainWindow::appendFrame(const std::array<int, ActionInfo::servoCount> &servoPos)
{
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    const int row = tableWidget->rowCount();
    {
        const QSignalBlocker blocker(tableWidget);
        tableWidget->insertRow(row);
        writeNewRow(tableWidget, row, text, servoPos);
    }
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = servoPos;
    actionsInfo.append(frame);
    setSelectCurrentRow(row);
    updateTotalDuration();
}

void MainWindow::insertAction()
{
    if (runningOnline)
        return;
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    const int row = std::max(tableWidget->currentRow(), 0);
    ActionInfo frame;
    frame.duration = *duration;
    frame.servoPos = sliderValues(sliderServos);
    {
        const QSignalBlocker blocker(tableWidget);
        tableWidget->insertRow(row);
        writeNewRow(tableWidget, row, text, frame.servoPos);
    }
    actionsInfo.insert(row, frame);
    if (m_markedRow >= row)
        ++m_markedRow;
    renumberFrom(tableWidget, row + 1);
    setSelectCurrentRow(row);
    updateTotalDuration();
}

void MainWindow::updateAction()
{
    if (runningOnline)
        return;
    const int row = tableWidget->currentRow();
    if (row < 0 || row >= actionsInfo.size())
        return;
    const QString text = lineEdit_time->text();
    const auto duration = readDurationText(text);
    if (!duration)
        return;
    ActionInfo &frame = actionsInfo[row];
    frame.duration = *duration;
    frame.servoPos = sliderValues(sliderServos);
    {
        const QSignalBlocker blocker(tableWidget);
        writeFrameCells(tableWidget, row, text, frame.servoPos);
    }
    updateTotalDuration();
}

void MainWindow::deleteAction()
{
    if (runningOnline)
        return;
    const int row = tableWidget->currentRow();
    if (row >= 0 && row < actionsInfo.size()) {
        {
            const QSignalBlocker blocker(tableWidget);
            tableWidget->removeRow(row);
        }
        actionsInfo.removeAt(row);
        if (m_markedRow == row)
            m_markedRow = -1;
        else if (m_markedRow > row)
            --m_markedRow;
        renumberFrom(tableWidget, row);
    }
    const int rows = tableWidget->rowCount();
    if (rows > 0)
        setSelectCurrentRow(row >= rows ? row - 1 : row);
    updateTotalDuration();
}

void MainWindow::deleteAllAction()
{
    {
        const QSignalBlocker blocker(tableWidget);
        tableWidget->setRowCount(0);
    }
    actionsInfo.clear();
    m_markedRow = -1;
    updateTotalDuration();
}

void MainWindow::moveUpAction()
{
    if (runningOnline)
        return;
    const int row = tableWidget->currentRow();
    if (row <= 0 || row >= actionsInfo.size())
        return;
    actionsInfo.swapItemsAt(row - 1, row);
    updateActionArgs(row - 1);
    updateActionArgs(row);
    setSelectCurrentRow(row - 1);
}

void MainWindow::moveDownAction()
{
    if (runningOnline)
        return;
    const int row = tableWidget->currentRow();
    if (row < 0 || row + 1 >= actionsInfo.size())
        return;
    actionsInfo.swapItemsAt(row, row + 1);
    updateActionArgs(row);
    updateActionArgs(row + 1);
    setSelectCurrentRow(row + 1);
}

void MainWindow::actionSelect(QTableWidgetItem *)
{
    const int row = tableWidget->currentRow();
    if (tableWidget->currentColumn() == markerColumn)
        updateSlidersByValue(row);
    setSelectCurrentRow(row);
}

void MainWindow::tableCellChanged(int row, int)
{
    setSelectCurrentRow(row);
}

void MainWindow::tableChanged(int row, int column)
{
    // Only user commits get here (the program's writes are blocked), so the edit applies
    // to the row that was edited even when committing it moved the current row elsewhere.
    if (column != durationColumn || row < 0 || row >= actionsInfo.size())
        return;
    const QTableWidgetItem *cell = tableWidget->item(row, column);
    if (!cell)
        return;
    // The cell's validator reads the text in the default locale.
    bool ok = false;
    const qlonglong value = QLocale().toLongLong(cell->text(), &ok);
    if (!ok)
        return;
    actionsInfo[row].duration = value;
    updateTotalDuration();
}

void MainWindow::setSelectCurrentRow(int row)
{
    const int rows = tableWidget->rowCount();
    const bool inTable = row >= 0 && row < rows;
    {
        // Only the marked row holds anything but an empty marker cell.
        const QSignalBlocker blocker(tableWidget);
        if (m_markedRow >= 0 && m_markedRow < rows && m_markedRow != row)
            tableWidget->setItem(m_markedRow, markerColumn, new QTableWidgetItem());
        m_markedRow = -1;
        if (inTable) {
            tableWidget->setItem(row, markerColumn, markerCell());
            m_markedRow = row;
        }
    }
    if (!inTable)
        return;
    const int column = tableWidget->currentColumn() >= 0 ? tableWidget->currentColumn() : 0;
    tableWidget->setCurrentCell(row, column, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::updateIndexs()
{
    renumberFrom(tableWidget, 0);
}

void MainWindow::updateTotalDuration()
{
    label_TotalTime->setText(totalDurationText(actionsInfo));
}

void MainWindow::updateActionArgs(int row)
{
    if (row < 0 || row >= actionsInfo.size() || row >= tableWidget->rowCount())
        return;
    const ActionInfo &frame = actionsInfo.at(row);
    const QSignalBlocker blocker(tableWidget);
    writeFrameCells(tableWidget, row, QString::number(frame.duration), frame.servoPos);
}

void MainWindow::updateTableByActions()
{
    const int rows = actionsInfo.size();
    {
        const QSignalBlocker blocker(tableWidget);
        const int before = tableWidget->rowCount();
        tableWidget->setRowCount(rows);
        if (m_markedRow >= rows)
            m_markedRow = -1;
        if (rows > 0) {
            // Every cell changes: the view hears of it once, after the last write.
            QAbstractItemModel *model = tableWidget->model();
            {
                const QSignalBlocker quiet(model);
                for (int row = 0; row < rows; ++row) {
                    const ActionInfo &frame = actionsInfo.at(row);
                    if (row >= before)
                        tableWidget->setItem(row, markerColumn, new QTableWidgetItem());
                    tableWidget->setItem(row, numberColumn, numberCell(row));
                    writeFrameCells(tableWidget, row, QString::number(frame.duration), frame.servoPos);
                }
            }
            emit model->dataChanged(model->index(0, 0), model->index(rows - 1, model->columnCount() - 1));
        }
    }
    setSelectCurrentRow(0);
}

void MainWindow::updateSlidersByValue(int row)
{
    if (row < 0 || row >= actionsInfo.size())
        return;
    // Moving a slider runs the servo rule, which must not see a frame that changed under it.
    const auto servoPos = actionsInfo.at(row).servoPos;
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
    const QByteArray utf8 = text.toUtf8();
    const ActionDocument::ReadResult result = ActionDocument::read({utf8.constData(), std::size_t(utf8.size())});
    if (!result.ok()) {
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
    if (result.frames.isEmpty())
        return true;
    if (!append)
        deleteAllAction();
    actionsInfo.append(result.frames);
    updateTableByActions();
    updateTotalDuration();
    return true;
}

namespace {

// Open and append differ only in the dialog's caption, the append flag and the toast.
void loadActionFile(MainWindow &window, const QString &caption, bool append, const QString &toastKey)
{
    if (window.runningOnline)
        return;
    const QString path = Dialogs::openFileName(&window, caption, robFilter);
    if (path.isEmpty())
        return;
    QString text;
    QString reason;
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
    if (runningOnline)
        return;
    if (actionsInfo.isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("save_file")), message(QStringLiteral("add_action_first")));
        return;
    }
    const QByteArray document = generateActionsJson().toUtf8();
    const QString path = Dialogs::saveFileName(this, message(QStringLiteral("choose_path_save")), robFilter);
    if (path.isEmpty())
        return;
    // QSaveFile writes beside the target and renames on commit: a failed save leaves the
    // old file as it was.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(document) == document.size() && file.commit();
    if (!saved) {
        Dialogs::warning(this, message(QStringLiteral("save_file_fail")),
                         message(QStringLiteral("save_file_fail_tip"), path + QLatin1Char('\n') + file.errorString()));
        return;
    }
    toolTip->showText(QStringLiteral("success"), message(QStringLiteral("save_file_success")));
}
