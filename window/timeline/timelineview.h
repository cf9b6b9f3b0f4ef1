#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

#include <cstdint>
#include <vector>

#include "core/audio/waveform.h"
#include "core/document/playback.h"

class FrameDocument;
class QAbstractItemModel;
class QItemSelectionModel;

// The sound under a group: its outline, its beats and where it starts on the group's axis.
struct TimelineSound
{
    bool present = false;      // a track is linked (its file may be missing)
    WaveformPeaks peaks;       // empty when the file could not be read
    std::vector<double> beats; // seconds into the sound
    std::int64_t offsetMs = 0; // where the sound starts on the group's axis
};

// The group along a time axis: a ruler in seconds, each frame a key at its end time, one
// lane per servo with the value the robot holds at each moment (linear between frames),
// and the sound's outline with its beats. It draws and it reports what the mouse asks
// (a key or a point dragged, the sound shifted, the cursor set); the edits themselves are
// the owner's, through the document.
class TimelineView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int laneCount = 8;
    static constexpr double minimumMsPerPixel = 0.25;
    static constexpr double maximumMsPerPixel = 2000;

    explicit TimelineView(FrameDocument &document, QWidget *parent = nullptr);

    // The table's selection, shared both ways; model: the table's model.
    void setSelectionModel(QItemSelectionModel *selection);

    void setSound(const TimelineSound &sound);
    const TimelineSound &sound() const { return m_sound; }

    double msPerPixel() const { return m_msPerPixel; }
    void setMsPerPixel(double msPerPixel);
    // The moment the view's left edge shows, in ms.
    double firstVisibleMs() const;
    void scrollToMs(double ms);

    // The playhead (a moving play) and the cursor (where play starts), in group ms.
    qint64 playhead() const { return m_playhead; }
    qint64 cursor() const { return m_cursor; }
    void setPlayhead(qint64 ms);
    void setCursor(qint64 ms);
    // While true, the view keeps the playhead in sight.
    void setFollowPlayhead(bool follow) { m_follow = follow; }

    // Where things are drawn, in viewport coordinates (tests and the mouse use the same).
    int xOfMs(double ms) const;
    double msOfX(int x) const;
    QRect laneRect(int lane) const; // lane 0..7
    QRect keyRowRect() const;
    QRect rulerRect() const;
    QRect soundRect() const;
    QPoint keyPoint(int row) const;
    QPoint lanePoint(int row, int servo) const; // servo 1..8
    // The lanes' value at a height of a lane, within the servo's range.
    int valueAtY(int servo, int y) const;
    // How near in pixels a drag snaps to a beat.
    static constexpr int snapReach = 8;

public Q_SLOTS:
    void zoomIn();
    void zoomOut();
    // The whole group (and the sound) in the view.
    void zoomFit();

Q_SIGNALS:
    // A key dragged to a new end: row's duration, and with Alt the next row's, which
    // keeps the following keys in place (next -1 when not).
    void keyDragged(int row, std::int64_t duration, int next, std::int64_t nextDuration);
    // A lane point dragged: servo 1..8 of row to value, in its range.
    void pointDragged(int row, int servo, int value);
    // The sound shifted against the group.
    void soundShifted(std::int64_t offsetMs);
    // The user put the cursor at ms (a click on the ruler or an empty spot).
    void cursorMoved(qint64 ms);
    // A key clicked: the row to select; extend/toggle as with Shift and Ctrl in the table.
    void rowClicked(int row, Qt::KeyboardModifiers modifiers);
    void zoomChanged(double msPerPixel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Drag { None, Key, Point, Sound, Cursor };

    void framesChanged();
    void updateScrollBar();
    qint64 totalMs() const;
    // A frame's end and value as drawn: with the drag in progress applied.
    double endOf(int row) const;
    int valueOf(int row, int servo) const;
    int yOfValue(int servo, int value) const;
    int keyAt(const QPoint &position) const;
    std::vector<double> beatsInGroup() const;
    // The visible rows: first and last that can show (both -1 when none).
    std::pair<int, int> visibleRows() const;
    void paintRuler(QPainter &painter, const QRect &area);
    void paintSound(QPainter &painter, const QRect &area);
    void paintLanes(QPainter &painter, const QRect &area);
    void paintKeys(QPainter &painter, const QRect &area);
    void paintPlayhead(QPainter &painter);

    FrameDocument &m_document;
    QPointer<QItemSelectionModel> m_selection;
    FrameTimeline m_timeline;
    TimelineSound m_sound;
    double m_msPerPixel = 10;
    qint64 m_playhead = 0;
    qint64 m_cursor = 0;
    bool m_follow = false;

    Drag m_drag = Drag::None;
    int m_dragRow = -1;
    int m_dragServo = 0;
    bool m_dragAlt = false;
    std::int64_t m_dragDelta = 0; // a key: how far its end moved
    int m_dragValue = 0;          // a point: its value
    std::int64_t m_dragOffset = 0;
    QPoint m_pressAt;
    std::int64_t m_pressOffset = 0;
};
