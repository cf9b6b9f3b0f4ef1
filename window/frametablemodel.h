#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include <cstdint>
#include <functional>

class FrameDocument;

// The frame table's columns over the document: the marker, the frame's number, its
// duration (editable, as typed) and the eight servo values (editable within each servo's
// range on the servo panel).
class FrameTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { MarkerColumn = 0, NumberColumn = 1, DurationColumn = 2, FirstServoColumn = 3, ColumnCount = 11 };

    explicit FrameTableModel(FrameDocument &document, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHeaderLabel(int column, const QString &text);

    // Rows drawn highlighted (frames that would drive a servo out of range, say).
    void setFlaggedRows(const QMap<int, QString> &rows);

    // A duration typed into a cell goes here instead of straight to the document (the
    // window makes it an undo step); without one the document takes it directly.
    using DurationEditor = std::function<void(int row, std::int64_t duration, const QString &text)>;
    void setDurationEditor(DurationEditor editor) { m_durationEditor = std::move(editor); }
    // The same for a servo value (servo 1..8) typed into its cell, already in range.
    using ServoEditor = std::function<void(int row, int servo, int value)>;
    void setServoEditor(ServoEditor editor) { m_servoEditor = std::move(editor); }

private:
    bool setServoValue(int row, int servo, const QString &text);

    FrameDocument &m_document;
    QStringList m_headers;
    QIcon m_marker;
    QMap<int, QString> m_flagged;
    DurationEditor m_durationEditor;
    ServoEditor m_servoEditor;
};
