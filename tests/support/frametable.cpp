/*
 * Drives the main window through its own controls and reads back what its table shows and its
 * document holds. Frames go in by way of the sliders, the time field and the Add button, with
 * servo values derived from the duration, so a frame's expected content can be worked out again
 * from its duration alone. The readers take the table's model, its selection or the document, and
 * change nothing.
 */
#include "tests/support/frametable.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSlider>
#include <QTableView>
#include <QTest>

#include <algorithm>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "window/components.h"

Servos servosFor(qint64 duration)
{
    Servos servos{};
    // Duration 100 gives servo 0 the value 1100 + 700 = 1800 and servo 1 the value 1100 + 811 %
    // 800 = 1111. The duration must not be negative, because % keeps the sign and the result could
    // fall below 1100.
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        servos[std::size_t(i)] = 1100 + int((duration * 7 + i * 111) % 800);
    return servos;
}

ActionInfo frameOf(qint64 duration, const Servos &servos)
{
    ActionInfo frame;
    frame.duration = duration;
    frame.servoPos = servos;
    return frame;
}

ActionInfo frameOf(qint64 duration)
{
    return frameOf(duration, servosFor(duration));
}

void setSliders(MainWindow &w, const Servos &values)
{
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        w.servoPanel().sliders().at(i)->setValue(values[std::size_t(i)]);
}

void addTypedFrames(MainWindow &w, const QStringList &durationTexts)
{
    for (const QString &text : durationTexts) {
        // A text that is no number reads as 0 here, so the sliders get the values for duration 0
        // while the field still gets the text as given.
        setSliders(w, servosFor(text.toLongLong()));
        formWidget<NumberEdit>(w, "lineEdit_time")->setText(text);
        formWidget<QPushButton>(w, "Button_AddAction")->click();
    }
}

void addFrames(MainWindow &w, const QList<qint64> &durations)
{
    QStringList texts;
    for (const qint64 d : durations)
        texts << QString::number(d);
    addTypedFrames(w, texts);
}

TableState tableState(const MainWindow &w)
{
    TableState state;
    const QAbstractItemModel *model = formWidget<QTableView>(w, "tableWidget")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        // Column 0 is the marker's, read by markedRows(); leaving it out keeps two states equal
        // when just the marker has moved.
        for (int column = 1; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        state.cells << cells;
    }
    state.saved = w.document().documentText().toUtf8();
    return state;
}

QString describe(const TableState &state)
{
    QStringList rows;
    for (const QStringList &cells : state.cells)
        rows << cells.join(QLatin1Char(' '));
    return rows.join(QStringLiteral(" | "));
}

QList<qint64> durations(const MainWindow &w)
{
    QList<qint64> list;
    for (const ActionInfo &frame : w.document().frames())
        list << frame.duration;
    return list;
}

QList<int> markedRows(const MainWindow &w)
{
    QList<int> rows;
    const QAbstractItemModel *model = formWidget<QTableView>(w, "tableWidget")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // A cell without a decoration gives an invalid variant, which turns into a null icon.
        if (!model->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull())
            rows << row;
    }
    return rows;
}

QList<int> selectedRows(const MainWindow &w)
{
    QList<int> rows;
    // The selection lists cells, so a selected row turns up once per column, and in no promised
    // order: hence the duplicate check and the sort.
    for (const QModelIndex &index : formWidget<QTableView>(w, "tableWidget")->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void selectTableRows(MainWindow &w, const QList<int> &rows)
{
    QItemSelectionModel *selection = formWidget<QTableView>(w, "tableWidget")->selectionModel();
    const QAbstractItemModel *model = formWidget<QTableView>(w, "tableWidget")->model();
    selection->clearSelection();
    if (rows.isEmpty())
        return;
    // NoUpdate moves the current cell without selecting it; the loop below then adds whole rows,
    // whichever column the index names.
    selection->setCurrentIndex(model->index(rows.first(), 3), QItemSelectionModel::NoUpdate);
    for (const int row : rows)
        selection->select(model->index(row, 3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QAction *windowAction(const MainWindow &w, const char *objectName)
{
    // Gives null when there is no such action, unlike formWidget(), which ends the program.
    return w.findChild<QAction *>(QLatin1String(objectName));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed check marks the running test as failed but returns from this helper alone, so the
    // caller goes on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}
