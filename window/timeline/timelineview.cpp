/*
 * Draws a frame group along a horizontal time axis and turns mouse drags into signals. Painting
 * and hit tests share one mapping, xOfMs and msOfX, built from m_msPerPixel and the scroll bar's
 * value in pixels. A press chooses m_drag; key, point and sound drags then change only preview
 * fields, which endOf, valueOf and beatsInGroup mix into what is drawn, and the release emits the
 * result. A change of the document rebuilds m_timeline and drops the drag. The scroll range
 * depends on scale and content, so updateScrollBar runs before a new position is set.
 */
#include "window/timeline/timelineview.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/audio/beatmath.h"
#include "core/document/posemath.h"
#include "core/document/framedocument.h"

namespace {

// At scroll position 0 the moment 0 ms lies at this x; the column to its left is painted over last
// and holds the lane names.
constexpr int labelWidth = 34;
constexpr int rulerHeight = 20;
constexpr int keyRowHeight = 16;
constexpr int soundHeight = 56;
// In pixels. It also widens visibleRows on both sides, so a key just outside the view can still be
// drawn in part and grabbed.
constexpr int grabReach = 6;
constexpr double zoomStep = 1.25;

const QColor laneColors[TimelineView::laneCount] = {
    QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// Which of the rows first..last the selection holds, from its ranges: asking the model row
// by row costs a search each.
std::vector<char> selectedRows(const QItemSelectionModel *selection, int first, int last)
{
    // Entry i stands for row first + i. With first 10, last 14 and selected ranges 8..11 and
    // 14..20 the result is 1, 1, 0, 0, 1. The max keeps a reversed span from becoming a huge
    // unsigned size.
    std::vector<char> selected(std::size_t(std::max(0, last - first + 1)), 0);
    if (!selection || first < 0)
        return selected;
    for (const QItemSelectionRange &range : selection->selection()) {
        // Clipping the range to first..last keeps the index inside the vector, and a large
        // selection costs no more than the rows asked for.
        for (int row = std::max(first, range.top()); row <= std::min(last, range.bottom()); ++row)
            selected[std::size_t(row - first)] = 1;
    }
    return selected;
}

} // namespace

TimelineView::TimelineView(FrameDocument &document, QWidget *parent) : QAbstractScrollArea(parent), m_document(document)
{
    setObjectName(QStringLiteral("timelineWidget"));
    setFocusPolicy(Qt::StrongFocus);
    // The lanes share whatever height the viewport has, so there is nothing to scroll vertically.
    // The horizontal bar stays on, so the lanes don't change height when the content begins or
    // ceases to fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, move events come only while a button is held, which is all that the drags
    // need.
    viewport()->setMouseTracking(false);
    viewport()->setAutoFillBackground(true);
    // Ten pixels for each lane plus 20 spare: 20 + 16 + 80 + 20 = 136.
    setMinimumHeight(rulerHeight + keyRowHeight + laneCount * 10 + 20);
    connect(&m_document, &FrameDocument::changed, this, &TimelineView::framesChanged);
    // The signal reports later changes only; the frames already in the document are read here.
    framesChanged();
}

void TimelineView::setSelectionModel(QItemSelectionModel *selection)
{
    if (m_selection)
        m_selection->disconnect(this);
    m_selection = selection;
    if (m_selection) {
        // Only a repaint is asked for: the selection is read from the model at each paint and no
        // copy is kept that could go stale. qOverload picks the update() without arguments, so the
        // signal's arguments are dropped.
        connect(m_selection, &QItemSelectionModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
        connect(m_selection, &QItemSelectionModel::currentChanged, viewport(), qOverload<>(&QWidget::update));
    }
    viewport()->update();
}

void TimelineView::setSound(const TimelineSound &sound)
{
    m_sound = sound;
    updateScrollBar();
    viewport()->update();
}

void TimelineView::framesChanged()
{
    // A change from elsewhere (an undo, a paste) ends a drag: its rows may be others now.
    m_drag = Drag::None;
    m_dragDelta = 0;
    // Row ends are looked up here and not summed from the frames at each paint, so this must be
    // rebuilt before the scroll range, which uses its total.
    m_timeline = FrameTimeline(m_document.frames());
    updateScrollBar();
    viewport()->update();
}

qint64 TimelineView::totalMs() const
{
    qint64 total = m_timeline.total();
    // The sound may outlast the frames: an offset of 500 ms and a length of 3 s make the axis at
    // least 3500 ms long.
    if (m_sound.present && !m_sound.peaks.isEmpty())
        total = std::max<qint64>(total, m_sound.offsetMs + qint64(m_sound.peaks.durationSeconds() * 1000));
    // An empty group still gets one second of axis, so zoomFit has a length to divide.
    return std::max<qint64>(total, 1000);
}

void TimelineView::updateScrollBar()
{
    // The 40 pixels leave room after the last key. 10000 ms at 10 ms per pixel give 1040 pixels;
    // with 800 visible the range is 0..240.
    const double content = double(totalMs()) / m_msPerPixel + 40;
    const int visible = std::max(1, viewport()->width() - labelWidth);
    QScrollBar *bar = horizontalScrollBar();
    bar->setPageStep(visible);
    bar->setSingleStep(20);
    // Capped at 2.0e9 before the conversion, because a long group at a near zoom could exceed an
    // int. Content shorter than the view gives the range 0..0.
    bar->setRange(0, int(std::min(content - visible, 2.0e9)) > 0 ? int(std::min(content - visible, 2.0e9)) : 0);
}

void TimelineView::setMsPerPixel(double msPerPixel)
{
    // The clamp comes before the comparison, so asking to go beyond a limit already reached
    // neither repaints nor emits zoomChanged.
    msPerPixel = std::clamp(msPerPixel, minimumMsPerPixel, maximumMsPerPixel);
    if (msPerPixel == m_msPerPixel)
        return;
    m_msPerPixel = msPerPixel;
    // The range has to fit the new scale before the callers scroll, or the bar would clamp their
    // position to the old range.
    updateScrollBar();
    viewport()->update();
    emit zoomChanged(m_msPerPixel);
}

double TimelineView::firstVisibleMs() const
{
    return horizontalScrollBar()->value() * m_msPerPixel;
}

void TimelineView::scrollToMs(double ms)
{
    // Negative moments go to the start, and the bar itself limits the value to its range, so the
    // view may end up earlier than the moment asked for.
    horizontalScrollBar()->setValue(int(std::clamp(ms / m_msPerPixel, 0.0, 2.0e9)));
}

void TimelineView::zoomIn()
{
    // The moment in the middle of the lanes is taken at the old scale and put back in the middle
    // at the new one. Near the start the clamp in scrollToMs wins and the middle moves.
    const double centre = msOfX(labelWidth + (viewport()->width() - labelWidth) / 2);
    setMsPerPixel(m_msPerPixel / zoomStep);
    scrollToMs(centre - (viewport()->width() - labelWidth) / 2 * m_msPerPixel);
}

void TimelineView::zoomOut()
{
    const double centre = msOfX(labelWidth + (viewport()->width() - labelWidth) / 2);
    setMsPerPixel(m_msPerPixel * zoomStep);
    scrollToMs(centre - (viewport()->width() - labelWidth) / 2 * m_msPerPixel);
}

void TimelineView::zoomFit()
{
    // Twelve pixels stay free at the right for the last key. The minimum of 50 keeps the division
    // valid while the widget is very narrow or not laid out yet.
    const int width = std::max(50, viewport()->width() - labelWidth - 12);
    setMsPerPixel(double(totalMs()) / width);
    scrollToMs(0);
}

int TimelineView::xOfMs(double ms) const
{
    // In doubles, and kept well inside an int: a far zoom of a long group goes beyond it.
    const double x = labelWidth + std::floor(ms / m_msPerPixel) - horizontalScrollBar()->value();
    return int(std::clamp(x, -1e9, 1e9));
}

double TimelineView::msOfX(int x) const
{
    // The inverse of xOfMs, giving the moment where a pixel begins. Left of the lanes it can be
    // negative, so callers that need a real moment clamp it to 0.
    return (x - labelWidth + horizontalScrollBar()->value()) * m_msPerPixel;
}

QRect TimelineView::rulerRect() const
{
    return QRect(0, 0, viewport()->width(), rulerHeight);
}

QRect TimelineView::keyRowRect() const
{
    return QRect(0, rulerHeight, viewport()->width(), keyRowHeight);
}

QRect TimelineView::soundRect() const
{
    // Without a sound the height is 0 and the top lies at the viewport's bottom, so laneRect gives
    // the lanes all the space.
    const int height = m_sound.present ? soundHeight : 0;
    return QRect(0, viewport()->height() - height, viewport()->width(), height);
}

QRect TimelineView::laneRect(int lane) const
{
    const int top = rulerHeight + keyRowHeight;
    const int bottom = soundRect().top();
    const double height = double(bottom - top) / laneCount;
    const int y = top + int(lane * height);
    // The height is the difference of two rounded-down edges, so neighbours meet without gap or
    // overlap. For 100 pixels a lane is 12.5 high: lane 0 covers 12 pixels from 0, lane 1 covers
    // 13 from 12.
    return QRect(0, y, viewport()->width(), int((lane + 1) * height) - int(lane * height));
}

double TimelineView::endOf(int row) const
{
    double end = double(m_timeline.end(row));
    // Ends 100, 200, 300 with row 1 dragged by 30 show as 100, 230, 330, since later frames move
    // along. With Alt the delta is taken off again after the dragged row: 100, 230, 300.
    if (m_drag == Drag::Key && row >= m_dragRow) {
        end += double(m_dragDelta);
        if (m_dragAlt && row > m_dragRow)
            end -= double(m_dragDelta);
    }
    return end;
}

int TimelineView::valueOf(int row, int servo) const
{
    if (m_drag == Drag::Point && row == m_dragRow && servo == m_dragServo)
        return m_dragValue;
    // Servos count from 1 here and in the signals, while servoPos and the lanes count from 0.
    return m_document.frame(row).servoPos[std::size_t(servo - 1)];
}

int TimelineView::yOfValue(int servo, int value) const
{
    const PoseMath::ServoRange range = PoseMath::panelServoRanges()[std::size_t(servo - 1)];
    // Three pixels stay free above and below, so a marker at either limit stays within its lane.
    // valueAtY must use the same inset, or a grabbed point would jump.
    const QRect lane = laneRect(servo - 1).adjusted(0, 3, 0, -3);
    const double span = std::max(1, range.maximum - range.minimum);
    // A value of 250 in a range 0..1000 gives 0.25, which is 10 pixels above the bottom of a 40
    // pixel lane. Values outside the range are drawn at its edge.
    const double share = std::clamp((value - range.minimum) / span, 0.0, 1.0);
    return lane.bottom() - int(std::lround(share * lane.height()));
}

int TimelineView::valueAtY(int servo, int y) const
{
    const PoseMath::ServoRange range = PoseMath::panelServoRanges()[std::size_t(servo - 1)];
    const QRect lane = laneRect(servo - 1).adjusted(0, 3, 0, -3);
    // y grows downwards, hence bottom minus y. A mouse above or below the lane gives the maximum
    // or the minimum, so a point can be dragged past the lane's edge without leaving its range.
    const double share = std::clamp(double(lane.bottom() - y) / std::max(1, lane.height()), 0.0, 1.0);
    return std::clamp(range.minimum + int(std::lround(share * (range.maximum - range.minimum))), range.minimum,
                      range.maximum);
}

QPoint TimelineView::keyPoint(int row) const
{
    return QPoint(xOfMs(endOf(row)), keyRowRect().center().y());
}

QPoint TimelineView::lanePoint(int row, int servo) const
{
    return QPoint(xOfMs(endOf(row)), yOfValue(servo, valueOf(row, servo)));
}

std::pair<int, int> TimelineView::visibleRows() const
{
    const int count = m_timeline.frameCount();
    if (count == 0)
        return {-1, -1};
    const double from = msOfX(labelWidth - grabReach);
    const double to = msOfX(viewport()->width() + grabReach);
    // The first row whose end can show, and the first after that starts beyond the view.
    const int first = std::max(0, m_timeline.rowAt(qint64(std::max(0.0, from))));
    int last = m_timeline.rowAt(qint64(std::max(0.0, to)));
    // One row more than the view's right edge asks for, so the line towards a key outside the view
    // is still drawn.
    last = std::min(count - 1, last + 1);
    return {first, last};
}

std::vector<double> TimelineView::beatsInGroup() const
{
    // During a sound drag the beats follow the previewed offset, so the ruler's marks, the lines
    // over the lanes and the outline move together. The callers compare the result with msOfX and
    // search it by lower_bound, so it must be in ms and ascending.
    return BeatMath::beatsInGroup(m_sound.beats, m_drag == Drag::Sound ? m_dragOffset : m_sound.offsetMs);
}

int TimelineView::keyAt(const QPoint &position) const
{
    const auto [first, last] = visibleRows();
    int best = -1;
    int bestDistance = grabReach + 1;
    for (int row = first; row >= 0 && row <= last; ++row) {
        const int distance = std::abs(xOfMs(endOf(row)) - position.x());
        // Keys on one spot: the last is on top and is taken.
        if (distance <= bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    // The search starts at 7 pixels, so a key at exactly that distance can become best; this check
    // turns it down again. With no rows visible, best stays -1.
    return bestDistance <= grabReach ? best : -1;
}

void TimelineView::setPlayhead(qint64 ms)
{
    if (ms == m_playhead)
        return;
    const int before = xOfMs(double(m_playhead));
    m_playhead = ms;
    const int after = xOfMs(double(ms));
    // Scrolls once the playhead leaves the lanes or comes within 20 pixels of the right edge, and
    // puts it a tenth of the way in: pixel 80 of 800. Most of the view is then free for what comes
    // next.
    if (m_follow && (after < labelWidth || after > viewport()->width() - 20)) {
        scrollToMs(double(ms) - (viewport()->width() - labelWidth) * 0.1 * m_msPerPixel);
        return;
    }
    // Only the strips around the old and the new place are repainted, as a playing head moves
    // often. Five pixels cover the 2 pixel pen.
    viewport()->update(QRect(before - 2, 0, 5, viewport()->height()));
    viewport()->update(QRect(after - 2, 0, 5, viewport()->height()));
}

void TimelineView::setCursor(qint64 ms)
{
    // Emits nothing: cursorMoved comes from the mouse handlers alone, so the owner can call this
    // in reply to it without a loop.
    m_cursor = std::max<qint64>(ms, 0);
    viewport()->update();
}

void TimelineView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Page step and range are both taken from the viewport's width.
    updateScrollBar();
}

void TimelineView::scrollContentsBy(int, int)
{
    // Everything is placed through the scroll bar's value, so any scroll moves the whole picture.
    viewport()->update();
}

// ---- drawing ----

void TimelineView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette &colors = palette();
    painter.fillRect(area, colors.color(QPalette::Base));
    // The order is the stacking: beat lines lie beneath the lanes, and the keys come after the
    // ruler because paintRuler also fills the key row. The label column then hides what ran over
    // the left margin, and the playhead lies over all.
    paintSound(painter, area);
    paintLanes(painter, area);
    paintRuler(painter, area);
    paintKeys(painter, area);
    // Lane names over the left margin.
    painter.fillRect(QRect(0, rulerHeight, labelWidth, viewport()->height()), colors.color(QPalette::Window));
    painter.setPen(colors.color(QPalette::WindowText));
    for (int lane = 0; lane < laneCount; ++lane) {
        const QRect rect = laneRect(lane);
        painter.setPen(laneColors[lane]);
        painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("S%1").arg(lane + 1));
    }
    paintPlayhead(painter);
}

void TimelineView::paintRuler(QPainter &painter, const QRect &area)
{
    const QRect ruler = rulerRect();
    if (!area.intersects(ruler.united(keyRowRect())))
        return;
    const QPalette &colors = palette();
    painter.fillRect(ruler, colors.color(QPalette::Window));
    painter.fillRect(keyRowRect(), colors.color(QPalette::AlternateBase));
    static const double steps[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    double step = steps[std::size(steps) - 1];
    for (double s : steps) {
        // Takes the smallest step whose labels are at least 64 pixels apart. At 10 ms per pixel
        // 0.5 s gives only 50, so it is 1 s with 100.
        if (s * 1000 / m_msPerPixel >= 64) {
            step = s;
            break;
        }
    }
    const double from = std::max(0.0, msOfX(labelWidth)) / 1000;
    const double to = msOfX(viewport()->width()) / 1000;
    painter.setPen(colors.color(QPalette::WindowText));
    const int decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
    // Starts on a multiple of the step, so the labels keep their moments while the view scrolls.
    for (double t = std::floor(from / step) * step; t <= to; t += step) {
        const int x = xOfMs(t * 1000);
        if (x < labelWidth)
            continue;
        painter.drawLine(x, ruler.bottom() - 6, x, ruler.bottom());
        painter.drawText(QRect(x + 3, ruler.top(), 80, ruler.height() - 2), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(t, 'f', decimals) + QStringLiteral(" s"));
        for (int minor = 1; minor < 5; ++minor) {
            const int mx = xOfMs((t + step * minor / 5) * 1000);
            painter.drawLine(mx, ruler.bottom() - 2, mx, ruler.bottom());
        }
    }
    // The beats as marks on the ruler's edge.
    if (m_sound.present) {
        const std::vector<double> beats = beatsInGroup();
        painter.setPen(QColor(0xe0, 0x90, 0x00));
        const auto begin = std::lower_bound(beats.begin(), beats.end(), msOfX(labelWidth));
        int lastX = -1;
        for (auto it = begin; it != beats.end(); ++it) {
            const int x = xOfMs(*it);
            if (x > viewport()->width())
                break;
            // When zoomed far out, several beats fall on one pixel; one line is enough.
            if (x == lastX)
                continue;
            lastX = x;
            painter.drawLine(x, ruler.bottom() - 4, x, ruler.bottom() + 1);
        }
    }
}

void TimelineView::paintSound(QPainter &painter, const QRect &area)
{
    if (!m_sound.present)
        return;
    const QRect band = soundRect();
    const int left = std::max(labelWidth, area.left());
    const int right = std::min(area.right(), band.right());
    // Beats across lanes and sound, faint, so the keys can be seen against them.
    {
        const std::vector<double> beats = beatsInGroup();
        // Faint, as if seen through the background; mixed beforehand, because lines blended
        // one by one cost far more than opaque ones.
        const QColor base = palette().color(QPalette::Base);
        const QColor mark(0xe0, 0x90, 0x00);
        // Above 480 ms per pixel the lines stand closer, so they are mixed in more weakly. At 0.35
        // the blue of a white base drops to 65 percent, as the mark has none.
        const double share = m_msPerPixel * 1000 / 60000 > 8 ? 0.16 : 0.35;
        const QColor beat = QColor::fromRgbF(float(base.redF() + (mark.redF() - base.redF()) * share),
                                             float(base.greenF() + (mark.greenF() - base.greenF()) * share),
                                             float(base.blueF() + (mark.blueF() - base.blueF()) * share));
        painter.setPen(QPen(beat, 0));
        const auto begin = std::lower_bound(beats.begin(), beats.end(), msOfX(left));
        int lastX = -1;
        QVector<QLine> lines;
        for (auto it = begin; it != beats.end(); ++it) {
            const int x = xOfMs(*it);
            if (x > right)
                break;
            if (x == lastX)
                continue;
            lastX = x;
            lines.append(QLine(x, rulerHeight + keyRowHeight, x, band.bottom()));
        }
        painter.drawLines(lines);
    }
    // Tested only after the beats, because these cross the lanes too and are needed when just a
    // lane is repainted.
    if (!area.intersects(band))
        return;
    painter.fillRect(band, palette().color(QPalette::AlternateBase));
    if (m_sound.peaks.isEmpty())
        return;
    const std::int64_t offset = m_drag == Drag::Sound ? m_dragOffset : m_sound.offsetMs;
    const double middle = band.center().y();
    const double half = band.height() / 2.0 - 2;
    painter.setPen(QColor(0x3a, 0x6e, 0xa5));
    for (int x = left; x <= right; ++x) {
        // Each column asks for the peaks of its own time span, in seconds from the sound's start.
        // With an offset of 500 ms and 10 ms per pixel, the column at 700 ms covers 0.20 to 0.21
        // s.
        const double from = (msOfX(x) - double(offset)) / 1000;
        const double to = (msOfX(x + 1) - double(offset)) / 1000;
        const auto [low, high] = m_sound.peaks.range(from, to);
        if (low == 0 && high == 0)
            continue;
        painter.drawLine(x, int(middle - high * half), x, int(middle - low * half));
    }
}

void TimelineView::paintLanes(QPainter &painter, const QRect &area)
{
    const auto [first, last] = visibleRows();
    QColor grid = palette().color(QPalette::Mid);
    grid.setAlpha(80);
    for (int lane = 0; lane < laneCount; ++lane) {
        const QRect rect = laneRect(lane);
        painter.setPen(grid);
        painter.drawLine(labelWidth, rect.bottom(), viewport()->width(), rect.bottom());
    }
    // An empty group still gets the lane borders drawn above.
    if (first < 0)
        return;
    // Selected rows: a band at their keys across the lanes.
    if (m_selection) {
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(45);
        const std::vector<char> selected = selectedRows(m_selection, first, last);
        for (int row = first; row <= last; ++row) {
            if (!selected[std::size_t(row - first)])
                continue;
            // A frame's band runs from the previous key to its own, as its key marks its end. A
            // frame of no length still gets 2 pixels.
            const int from = xOfMs(row == 0 ? 0.0 : endOf(row - 1));
            const int to = xOfMs(endOf(row));
            painter.fillRect(QRect(from, rulerHeight + keyRowHeight, std::max(2, to - from),
                                   soundRect().top() - rulerHeight - keyRowHeight),
                             band);
        }
    }
    // More than one row for every two pixels. Joined points would then only smear, so each lane is
    // drawn as one vertical line per column.
    const bool dense = double(last - first + 1) > (viewport()->width() - labelWidth) * 0.5;
    painter.setRenderHint(QPainter::Antialiasing, !dense);
    // The keys' places once for all lanes; a lane's heights from its range.
    const int from = std::max(0, first - 1);
    std::vector<int> xs;
    xs.reserve(std::size_t(last - from + 2));
    // xs[0] is where the line enters: the key before the first visible row, or 0 ms. Row r is
    // therefore at xs[r - first + 1].
    xs.push_back(xOfMs(first == 0 ? 0.0 : endOf(first - 1)));
    for (int row = first; row <= last; ++row)
        xs.push_back(xOfMs(endOf(row)));
    const PoseMath::ServoRanges ranges = PoseMath::panelServoRanges();
    const QList<ActionInfo> &frames = m_document.frames();
    for (int servo = 1; servo <= laneCount; ++servo) {
        const QRect rect = laneRect(servo - 1);
        if (!area.intersects(rect))
            continue;
        const QRect inner = rect.adjusted(0, 3, 0, -3);
        const PoseMath::ServoRange range = ranges[std::size_t(servo - 1)];
        const double scale = double(inner.height()) / std::max(1, range.maximum - range.minimum);
        // The same mapping as yOfValue, with range and lane worked out once for each servo. Both
        // must agree, or clicks would miss the points drawn.
        const auto yOf = [&](int row) {
            const int value = std::clamp(valueOf(row, servo), range.minimum, range.maximum);
            return inner.bottom() - int(std::lround((value - range.minimum) * scale));
        };
        // A thin pen where lines are packed: a wide one is stroked, a thin one drawn.
        painter.setPen(QPen(laneColors[servo - 1], dense ? 1.0 : 1.5));
        // The robot holds the first frame's pose from the start.
        const QPoint start(xs.front(), yOf(from));
        if (!dense) {
            QPolygon line;
            line << start;
            for (int row = first; row <= last; ++row)
                line << QPoint(xs[std::size_t(row - first + 1)], yOf(row));
            painter.drawPolyline(line);
            painter.setRenderHint(QPainter::Antialiasing, false);
            // Starts at 1, because point 0 is only where the line enters and is no visible row's
            // key. The squares are drawn without antialiasing to stay sharp.
            for (int i = 1; i < line.size(); ++i)
                painter.fillRect(QRect(line.at(i) - QPoint(2, 2), QSize(5, 5)), laneColors[servo - 1]);
            painter.setRenderHint(QPainter::Antialiasing, true);
            continue;
        }
        // Many frames to a pixel: the range of values in each column.
        const std::size_t index = std::size_t(servo - 1);
        int column = start.x();
        int low = start.y();
        int high = low;
        for (int row = first; row <= last; ++row) {
            const int x = xs[std::size_t(row - first + 1)];
            // The same choice as valueOf, written out with the frame list at hand because this
            // loop may pass over very many rows. A change in one is needed in the other.
            const int value = m_drag == Drag::Point && row == m_dragRow && servo == m_dragServo
                                  ? m_dragValue
                                  : frames.at(row).servoPos[index];
            const int y = inner.bottom() -
                          int(std::lround((std::clamp(value, range.minimum, range.maximum) - range.minimum) * scale));
            if (x != column) {
                // A new column closes the old one: its span of heights is drawn, then a link to
                // the next point. Heights 10, 14, 12 in one column become a single line from 10 to
                // 14.
                painter.drawLine(column, low, column, high);
                painter.drawLine(column, high, x, y);
                column = x;
                low = high = y;
            } else {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
        // The loop draws a column only when the next one begins, so the last is still open here.
        painter.drawLine(column, low, column, high);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void TimelineView::paintKeys(QPainter &painter, const QRect &area)
{
    const QRect row = keyRowRect();
    if (!area.intersects(row))
        return;
    const auto [first, last] = visibleRows();
    if (first < 0)
        return;
    const QPalette &colors = palette();
    const int y = row.center().y();
    // Fewer than six pixels per key leave no room for diamonds, so thin ticks are drawn instead:
    // with 600 pixels of lanes, from 101 keys on.
    const bool dense = double(last - first + 1) > (viewport()->width() - labelWidth) / 6.0;
    int lastX = std::numeric_limits<int>::min();
    const std::vector<char> selection = selectedRows(m_selection, first, last);
    for (int r = first; r <= last; ++r) {
        const int x = xOfMs(endOf(r));
        const bool selected = selection[std::size_t(r - first)];
        // A selected key is drawn even on a taken pixel, so its highlight isn't lost under an
        // unselected neighbour.
        if (dense && x == lastX && !selected)
            continue;
        lastX = x;
        if (x < labelWidth - 4)
            continue;
        if (dense) {
            painter.setPen(selected ? colors.color(QPalette::Highlight) : colors.color(QPalette::WindowText));
            painter.drawLine(x, row.top() + 3, x, row.bottom() - 3);
            continue;
        }
        QPolygon diamond;
        diamond << QPoint(x, y - 5) << QPoint(x + 5, y) << QPoint(x, y + 5) << QPoint(x - 5, y);
        painter.setPen(colors.color(QPalette::WindowText));
        painter.setBrush(selected ? colors.color(QPalette::Highlight) : colors.color(QPalette::Button));
        painter.drawPolygon(diamond);
    }
    painter.setBrush(Qt::NoBrush);
}

void TimelineView::paintPlayhead(QPainter &painter)
{
    const int cursor = xOfMs(double(m_cursor));
    if (cursor >= labelWidth) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        painter.drawLine(cursor, 0, cursor, viewport()->height());
    }
    const int x = xOfMs(double(m_playhead));
    if (x >= labelWidth) {
        painter.setPen(QPen(QColor(0xe0, 0x20, 0x20), 2));
        painter.drawLine(x, 0, x, viewport()->height());
    }
}

// ---- the mouse ----

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    m_pressAt = at;
    // Key moves refresh this, so Alt may be pressed or let go in the middle of a drag; the release
    // uses the state of the last move.
    m_dragAlt = event->modifiers() & Qt::AltModifier;
    if (m_sound.present && soundRect().contains(at)) {
        m_drag = Drag::Sound;
        m_pressOffset = m_dragOffset = m_sound.offsetMs;
        return;
    }
    if (keyRowRect().contains(at)) {
        const int row = keyAt(at);
        if (row >= 0) {
            // The signal goes out before the drag is set up. Should a directly connected slot
            // change the document, framesChanged resets the old state and not the new drag.
            emit rowClicked(row, event->modifiers());
            m_drag = Drag::Key;
            m_dragRow = row;
            m_dragDelta = 0;
            return;
        }
    }
    for (int lane = 0; lane < laneCount; ++lane) {
        if (!laneRect(lane).contains(at) || at.x() < labelWidth)
            continue;
        const auto [first, last] = visibleRows();
        int best = -1;
        int bestDistance = grabReach + 1;
        for (int row = first; row >= 0 && row <= last; ++row) {
            const QPoint point = lanePoint(row, lane + 1);
            // The larger of the two offsets, so the reach is a square around the point. On equal
            // distance the later row wins, as in keyAt.
            const int distance = std::max(std::abs(point.x() - at.x()), std::abs(point.y() - at.y()));
            if (distance <= bestDistance) {
                best = row;
                bestDistance = distance;
            }
        }
        if (best >= 0) {
            emit rowClicked(best, event->modifiers());
            m_drag = Drag::Point;
            m_dragRow = best;
            m_dragServo = lane + 1;
            m_dragValue = m_document.frame(best).servoPos[std::size_t(lane)];
            return;
        }
    }
    // Reached from the ruler, an empty spot in the key row or a lane without a point nearby.
    if (at.x() >= labelWidth) {
        m_drag = Drag::Cursor;
        setCursor(qint64(std::max(0.0, msOfX(at.x()))));
        emit cursorMoved(m_cursor);
    }
}

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    switch (m_drag) {
    case Drag::None:
        return;
    case Drag::Cursor:
        setCursor(qint64(std::max(0.0, msOfX(at.x()))));
        emit cursorMoved(m_cursor);
        return;
    case Drag::Sound:
        // Counted from the press and not from the last move, so rounding doesn't add up. A move of
        // 30 pixels at 10 ms per pixel shifts the sound by 300 ms.
        m_dragOffset = m_pressOffset + std::llround((at.x() - m_pressAt.x()) * m_msPerPixel);
        viewport()->update();
        return;
    case Drag::Point:
        m_dragValue = valueAtY(m_dragServo, at.y());
        viewport()->update(laneRect(m_dragServo - 1));
        return;
    case Drag::Key:
        break;
    }
    if (!m_document.isRow(m_dragRow))
        return;
    m_dragAlt = event->modifiers() & Qt::AltModifier;
    const double start = double(m_timeline.start(m_dragRow));
    // The key goes to the mouse itself, and its frame keeps at least 1 ms.
    double end = std::max(msOfX(at.x()), start + 1);
    // Onto a beat nearby, unless Shift asks for the free position.
    if (m_sound.present && !(event->modifiers() & Qt::ShiftModifier))
        end = BeatMath::snapMoment(beatsInGroup(), end, snapReach * m_msPerPixel);
    // Needed a second time, because the beat snapped to may lie before the frame's start.
    end = std::max(end, start + 1);
    if (m_dragAlt && m_document.isRow(m_dragRow + 1))
        end = std::min(end, double(m_timeline.end(m_dragRow + 1)) - 1);
    const std::int64_t delta = std::llround(end) - m_timeline.end(m_dragRow);
    if (delta == m_dragDelta)
        return;
    m_dragDelta = delta;
    viewport()->update();
}

void TimelineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Drag drag = m_drag;
    // Cleared before any signal, so a repaint or a framesChanged caused by a slot sees no drag. A
    // drag that framesChanged ended earlier arrives here as None and reports nothing.
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Key:
        if (m_dragDelta != 0 && m_document.isRow(m_dragRow)) {
            const std::int64_t delta = m_dragDelta;
            m_dragDelta = 0;
            // Negative durations count as 0. With 200 and 300 ms and a delta of 50, the signal
            // carries 250, and with Alt also 250 for the next row, so their sum stays 500.
            const std::int64_t duration = std::max<std::int64_t>(m_document.frame(m_dragRow).duration, 0) + delta;
            const bool alt = m_dragAlt && m_document.isRow(m_dragRow + 1);
            const std::int64_t next =
                alt ? std::max<std::int64_t>(m_document.frame(m_dragRow + 1).duration, 0) - delta : 0;
            emit keyDragged(m_dragRow, duration, alt ? m_dragRow + 1 : -1, next);
        }
        break;
    case Drag::Point:
        if (m_document.isRow(m_dragRow) &&
            m_dragValue != m_document.frame(m_dragRow).servoPos[std::size_t(m_dragServo - 1)])
            emit pointDragged(m_dragRow, m_dragServo, m_dragValue);
        break;
    case Drag::Sound:
        // m_sound isn't changed here: the outline goes back to the old offset until the owner
        // passes the new one through setSound.
        if (m_dragOffset != m_sound.offsetMs)
            emit soundShifted(m_dragOffset);
        break;
    case Drag::Cursor:
    case Drag::None:
        break;
    }
    m_dragDelta = 0;
    viewport()->update();
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    // Sideways wheels and touchpads may report only x; either direction scrolls along the time
    // axis.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (event->modifiers() & Qt::ControlModifier) {
        const int x = int(event->position().x());
        const double anchor = msOfX(x);
        // A usual wheel notch is 120, so one notch up divides by 1.25, from 10 to 8 ms per pixel.
        // Smaller deltas zoom by a matching fraction.
        setMsPerPixel(m_msPerPixel * std::pow(zoomStep, -delta / 120.0));
        // Keeps the moment under the mouse in place. At x 234 and scroll 0 it is 2000 ms; at 8 ms
        // per pixel the view then starts at 2000 - 200 * 8 = 400 ms, which is scroll position 50.
        scrollToMs(anchor - (x - labelWidth) * m_msPerPixel);
        event->accept();
        return;
    }
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}
