/*
 * Shows the document's frames as a flat Qt table that keeps no copy of them: counts, texts and the
 * marked row are read from the document on each call. The document's signals are passed on as the
 * model's own change signals, which is how a view learns of edits. Typed values travel the other
 * way, through setData() to an editor callback or, without one, straight to the document. Only the
 * header labels and the flagged rows are kept here.
 */
#include "window/frametablemodel.h"

#include <QBrush>
#include <QColor>
#include <QLocale>

#include "core/document/posemath.h"
#include "core/document/framedocument.h"

FrameTableModel::FrameTableModel(FrameDocument &document, QObject *parent)
    : QAbstractTableModel(parent), m_document(document), m_marker(QStringLiteral(":/images/index.png"))
{
    // Three labels and one for each servo must add up to ColumnCount (3 + 8 = 11), since
    // setHeaderLabel() indexes this list with any column below it.
    m_headers << QString() << QStringLiteral("编号") << QStringLiteral("时长(ms)");
    for (int n = 1; n <= ActionInfo::servoCount; ++n)
        m_headers << QStringLiteral("ID:%1").arg(n);

    // Qt wants the begin call before the row count changes and the end call after it. rowCount()
    // reads the document live, so the two signals have to bracket the document's own change.
    connect(&document, &FrameDocument::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&document, &FrameDocument::rowsInserted, this, [this](int first, int) {
        endInsertRows();
        // The rows after the new ones carry new numbers.
        if (first + 1 < rowCount())
            emit dataChanged(index(first, NumberColumn), index(rowCount() - 1, NumberColumn));
    });
    connect(&document, &FrameDocument::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(&document, &FrameDocument::rowsRemoved, this, [this](int first, int) {
        endRemoveRows();
        // Removing rows 2 to 3 of six leaves the old rows 4 and 5 at 2 and 3, with new numbers to
        // draw. When the tail was removed, first equals rowCount() and nothing is left to
        // renumber.
        if (first < rowCount())
            emit dataChanged(index(first, NumberColumn), index(rowCount() - 1, NumberColumn));
    });
    connect(&document, &FrameDocument::framesChanged, this, [this](int first, int last) {
        // The marker column is left out, as markedRowChanged has its own handler below.
        emit dataChanged(index(first, NumberColumn), index(last, ColumnCount - 1));
    });
    connect(&document, &FrameDocument::aboutToReset, this, [this] { beginResetModel(); });
    connect(&document, &FrameDocument::wasReset, this, [this] { endResetModel(); });
    connect(&document, &FrameDocument::markedRowChanged, this, [this](int previous, int row) {
        // Either row may be -1 for no marker, or lie past the end, and index() would then be
        // invalid.
        for (const int r : {previous, row}) {
            if (r >= 0 && r < rowCount())
                emit dataChanged(index(r, MarkerColumn), index(r, MarkerColumn));
        }
    });
}

int FrameTableModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows; a cell has no children in a table.
    return parent.isValid() ? 0 : m_document.count();
}

int FrameTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FrameTableModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const int column = index.column();
    if (!index.isValid() || !m_document.isRow(row))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == NumberColumn)
            return QString::number(row + 1);
        if (column == DurationColumn)
            return m_document.durationText(row);
        // Columns 3 to 10 map to servoPos 0 to 7, so the column headed ID:1 reads element 0.
        if (column >= FirstServoColumn)
            return QString::number(m_document.frame(row).servoPos[std::size_t(column - FirstServoColumn)]);
        return {};
    case Qt::DecorationRole:
        if (column == MarkerColumn && row == m_document.markedRow())
            return m_marker;
        return {};
    case Qt::TextAlignmentRole:
        if (column == MarkerColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    case Qt::ToolTipRole:
        if (m_flagged.contains(row))
            return m_flagged.value(row);
        return {};
    case Qt::ForegroundRole:
        // The marker and number cells keep their usual colour; the duration and the servo values
        // turn red.
        if (m_flagged.contains(row) && column >= DurationColumn)
            return QBrush(QColor(200, 30, 30));
        return {};
    default:
        return {};
    }
}

bool FrameTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_document.isRow(index.row()))
        return false;
    // Servos are counted from 1 here: column 3 gives servo 1 and column 10 servo 8.
    if (index.column() >= FirstServoColumn && index.column() < ColumnCount)
        return setServoValue(index.row(), index.column() - FirstServoColumn + 1, value.toString());
    if (index.column() != DurationColumn)
        return false;
    const QString text = value.toString();
    // The cell's validator reads the text in the default locale.
    bool ok = false;
    const qlonglong duration = QLocale().toLongLong(text, &ok);
    if (!ok)
        return false;
    // The text goes along with the number because the cell shows durationText(), not the parsed
    // value. No dataChanged is emitted here: the redraw depends on the document's framesChanged.
    if (m_durationEditor)
        m_durationEditor(index.row(), duration, text);
    else
        m_document.setDuration(index.row(), duration, text);
    return true;
}

bool FrameTableModel::setServoValue(int row, int servo, const QString &text)
{
    // The cell's validator reads the text in the default locale; a value from elsewhere
    // is checked against the servo's range all the same.
    bool ok = false;
    const int value = QLocale().toInt(text.trimmed(), &ok);
    const PoseMath::ServoRange range = PoseMath::panelServoRanges()[std::size_t(servo - 1)];
    if (!ok || value < range.minimum || value > range.maximum)
        return false;
    // An unchanged value counts as accepted but goes no further, so closing a cell without a
    // change does not call the servo editor.
    if (value == m_document.frame(row).servoPos[std::size_t(servo - 1)])
        return true;
    if (m_servoEditor) {
        m_servoEditor(row, servo, value);
    } else {
        // A changed copy replaces the whole frame, and the present duration text is passed back in
        // so that the duration cell keeps its wording.
        ActionInfo frame = m_document.frame(row);
        frame.servoPos[std::size_t(servo - 1)] = value;
        m_document.updateFrame(row, frame, m_document.durationText(row));
    }
    return true;
}

Qt::ItemFlags FrameTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags cell = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled |
                               Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEditable;
    // A cell with ItemIsEnabled alone can't be selected, edited or dragged. That holds for the
    // number column and for the marker cell of the marked row.
    switch (index.column()) {
    case MarkerColumn:
        return index.row() == m_document.markedRow() ? Qt::ItemIsEnabled : cell;
    case NumberColumn:
        return Qt::ItemIsEnabled;
    default:
        return cell;
    }
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers go to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_headers.value(section);
    if (role == Qt::TextAlignmentRole) {
        if (section == MarkerColumn)
            return int(Qt::AlignTrailing | Qt::AlignVCenter);
        if (section < FirstServoColumn)
            return int(Qt::AlignHCenter | Qt::AlignBottom);
        return int(Qt::AlignCenter);
    }
    return {};
}

void FrameTableModel::setHeaderLabel(int column, const QString &text)
{
    if (column < 0 || column >= ColumnCount || m_headers.at(column) == text)
        return;
    m_headers[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// The new map replaces the old one whole: a row missing from it loses its colour and tooltip. The
// keys are row indexes counted from 0.
void FrameTableModel::setFlaggedRows(const QMap<int, QString> &rows)
{
    if (rows == m_flagged)
        return;
    m_flagged = rows;
    // An empty table has no last cell to name, as rowCount() - 1 would be -1. The role list tells
    // views that only tooltips and text colours changed.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::ToolTipRole, Qt::ForegroundRole});
}
