/*
 * Draws the robot's pose from above and from the side, with numbered servos and the problem ones
 * in red. The setters for pose, deviations, problem servos and language only store a changed value
 * and ask for a repaint. paintEvent() then picks the layout and has each view work out its leg
 * points afresh from the pose and deviations. Each view fits its world extents, measured in leg
 * lengths, into its area and maps points to pixels from there.
 */
#include "window/poseview.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <vector>

#include "core/document/previewtexts.h"

namespace {

using PoseMath::Point3;

const QColor backgroundColour(250, 250, 250);
const QColor bodyColour(255, 193, 7);
const QColor panelColour(255, 205, 40);
const QColor outlineColour(184, 134, 11);
const QColor shaftColour(120, 80, 0);
const QColor problemColour(229, 57, 53);
const QColor labelColour(40, 40, 40);

// World extents of each view in leg lengths, labels included.
constexpr double topWidth = 3.9;
constexpr double topHeight = 4.3;
constexpr double topMiddleY = 0.1; // the world y shown at the middle of the top view
constexpr double sideWidth = 5.0;
constexpr double sideHeight = 3.1;
// The side view is oblique: the far (left) side is shifted up and to the front.
constexpr double sideDepth = 0.25;

constexpr double titleHeightPx = 22.0;

// Maps world lengths to the widget: centre is the pixel where the world origin is drawn, scale the
// pixels per leg length.
struct View
{
    QPointF centre;
    double scale;
};

QPointF topPoint(const View &view, double x, double y)
{
    return {view.centre.x() + x * view.scale, view.centre.y() - y * view.scale};
}

QPointF topPoint(const View &view, const Point3 &p)
{
    return topPoint(view, p.x, p.y);
}

QPointF sidePoint(const View &view, const Point3 &p)
{
    // Left legs have negative x, so their shift is positive: x = -0.8 gives 0.2, which moves the
    // point 0.2 leg lengths to the right, where the front is, and as far up. Points at x = 0 stay
    // put.
    const double shift = -p.x * sideDepth;
    return {view.centre.x() + (p.y + shift) * view.scale, view.centre.y() - (p.z + shift) * view.scale};
}

QColor faded(QColor colour, bool fade)
{
    if (fade)
        colour.setAlpha(110);
    return colour;
}

void drawServo(QPainter &painter, const QPointF &centre, double side, bool problem, bool fade)
{
    painter.setPen(QPen(faded(problem ? problemColour.darker(130) : outlineColour, fade), std::max(1.0, side * 0.1)));
    painter.setBrush(faded(problem ? problemColour : bodyColour, fade));
    painter.drawRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), side * 0.15, side * 0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(problem ? QColor(Qt::white) : shaftColour, fade));
    painter.drawEllipse(centre, side * 0.22, side * 0.22);
}

struct LegPoints
{
    QPointF hip;
    QPointF linkage;
    QPointF foot;
};

void drawLeg(QPainter &painter, const LegPoints &at, double scale, bool hipProblem, bool linkageProblem, bool fade)
{
    // One problem servo colours the whole leg line and the foot's rim; the square of the servo
    // itself shows which of the two it is. The servos are drawn last, over the line.
    const QColor line = faded(hipProblem || linkageProblem ? problemColour : outlineColour, fade);
    painter.setPen(QPen(line, std::max(2.0, 0.09 * scale), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(at.hip, at.foot);
    painter.setPen(QPen(line, std::max(1.0, 0.025 * scale)));
    painter.setBrush(faded(bodyColour, fade));
    painter.drawEllipse(at.foot, 0.09 * scale, 0.09 * scale);
    drawServo(painter, at.hip, 0.24 * scale, hipProblem, fade);
    drawServo(painter, at.linkage, 0.17 * scale, linkageProblem, fade);
}

void drawLabel(QPainter &painter, const QPointF &centre, const QString &text, const QColor &colour)
{
    // pixelSize() is -1 for a font sized in points, so a pixel size must be set before this is
    // called. With 10 pixels and the text "12", the box is 14 high and 14 * 2 * 0.8 + 14 = 36.4
    // wide.
    const double h = painter.font().pixelSize() * 1.4;
    const double w = h * std::max(1, int(text.size())) * 0.8 + h;
    painter.setPen(colour);
    painter.drawText(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), Qt::AlignCenter, text);
}

void setLabelFont(QPainter &painter, double scale, bool bold)
{
    QFont font = painter.font();
    // Keeps numbers legible in a small view and modest in a large one: scale 40 gives 6, raised to
    // 9; scale 200 gives 34, cut to 22.
    font.setPixelSize(std::clamp(int(scale * 0.17), 9, 22));
    font.setBold(bold);
    painter.setFont(font);
}

// The largest scale at which a world area of the given size fits, under a title line.
View fit(const QRectF &area, double worldWidth, double worldHeight)
{
    const QRectF content = area.adjusted(0, titleHeightPx, 0, 0);
    // A top view area of 400 by 237 leaves 215 under the title: 400 / 3.9 is about 102, 215 / 4.3
    // is 50, so 50 is taken. The lower bound of 1 keeps the scale positive when the area is
    // shorter than the title.
    const double scale = std::max(1.0, std::min(content.width() / worldWidth, content.height() / worldHeight));
    return {content.center(), scale};
}

void drawTitle(QPainter &painter, const QRectF &area, const QString &title)
{
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(labelColour);
    painter.drawText(area.adjusted(8, 2, -8, 0), Qt::AlignLeft | Qt::AlignTop, title);
}

void drawArrow(QPainter &painter, const QPointF &from, const QPointF &to, double head)
{
    painter.drawLine(from, to);
    // This line starts at the tip; setLength() and setAngle() keep its start fixed, so both barbs
    // grow from the tip, 30 degrees to either side of the shaft.
    QLineF back(to, from);
    back.setLength(head);
    QLineF left = back;
    left.setAngle(back.angle() + 30);
    QLineF right = back;
    right.setAngle(back.angle() - 30);
    painter.drawLine(left);
    painter.drawLine(right);
}

} // namespace

PoseView::PoseView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent() must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PoseView::setPose(const ServoPoseF &pose)
{
    if (pose == m_pose)
        return;
    m_pose = pose;
    update();
}

void PoseView::setDeviations(const ServoPose &deviations)
{
    if (deviations == m_deviations)
        return;
    m_deviations = deviations;
    update();
}

void PoseView::setProblemServos(const ServoFlags &servos)
{
    if (servos == m_problemServos)
        return;
    m_problemServos = servos;
    update();
}

void PoseView::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    update();
}

void PoseView::setPreferredSize(const QSize &size)
{
    m_preferredSize = size;
    updateGeometry();
}

QSize PoseView::sizeHint() const
{
    return m_preferredSize;
}

QSize PoseView::minimumSizeHint() const
{
    return {240, 200};
}

void PoseView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), backgroundColour);

    // Side by side or one above the other, whichever draws the robot larger.
    const double w = width();
    const double h = height() - 2 * titleHeightPx;
    // Side by side, only the taller top view limits the height. A widget of 600 by 800 gives about
    // 67 here and about 102 stacked, so the views are stacked.
    const double besideScale = std::min(w / (topWidth + sideWidth), (height() - titleHeightPx) / topHeight);
    const double stackedScale = std::min(w / std::max(topWidth, sideWidth), h / (topHeight + sideHeight));
    QRectF topArea;
    QRectF sideArea;
    if (besideScale >= stackedScale) {
        // Splitting in the ratio of the world widths lets both views reach the same scale: 890
        // pixels become 390 and 500, 100 per leg length in each if the height allows.
        const double split = w * topWidth / (topWidth + sideWidth);
        topArea = QRectF(0, 0, split, height());
        sideArea = QRectF(split, 0, w - split, height());
    } else {
        // Each part gets one title height plus its share of the rest: a height of 784 leaves h =
        // 740, and the split falls at 22 + 430 = 452.
        const double split = titleHeightPx + h * topHeight / (topHeight + sideHeight);
        topArea = QRectF(0, 0, w, split);
        sideArea = QRectF(0, split, w, height() - split);
    }
    drawTopView(painter, topArea);
    drawSideView(painter, sideArea);
}

void PoseView::drawTopView(QPainter &painter, const QRectF &area) const
{
    drawTitle(painter, area, PreviewTexts::text(m_language, PreviewTexts::TopView));
    View view = fit(area, topWidth, topHeight);
    // Moving the origin down by 0.1 makes the fitted height run from y = -2.05 to 2.25, which
    // leaves room for the front label at 2.02.
    view.centre.ry() += topMiddleY * view.scale;
    const double s = view.scale;

    // Body and head.
    painter.setPen(QPen(outlineColour, std::max(1.0, 0.03 * s)));
    painter.setBrush(bodyColour);
    // QRectF takes the top left corner first, so the larger world y comes first. The body is drawn
    // later and covers any overlap.
    const QRectF head(topPoint(view, -0.36, 1.55), topPoint(view, 0.36, 1.05));
    painter.drawRoundedRect(head, 0.14 * s, 0.14 * s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(outlineColour);
    painter.drawEllipse(topPoint(view, -0.14, 1.4), 0.05 * s, 0.05 * s);
    painter.drawEllipse(topPoint(view, 0.14, 1.4), 0.05 * s, 0.05 * s);
    painter.setPen(QPen(outlineColour, std::max(1.0, 0.03 * s)));
    painter.setBrush(bodyColour);
    const QRectF body(topPoint(view, -PoseMath::bodyHalfWidth, PoseMath::bodyHalfLength),
                      topPoint(view, PoseMath::bodyHalfWidth, -PoseMath::bodyHalfLength));
    painter.drawRoundedRect(body, 0.3 * s, 0.3 * s);
    painter.setBrush(panelColour);
    painter.drawRoundedRect(body.adjusted(0.14 * s, 0.2 * s, -0.14 * s, -0.2 * s), 0.15 * s, 0.15 * s);

    // drawTitle() left its own font on the painter, and drawLabel() measures by the font that is
    // set.
    setLabelFont(painter, s, true);
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        const PoseMath::LegServos servos = PoseMath::legServos(leg);
        const PoseMath::LegAngles angles = PoseMath::legAngles(leg, m_pose, m_deviations);
        const LegPoints at{topPoint(view, PoseMath::hipPosition(leg)),
                           topPoint(view, PoseMath::linkagePosition(leg, angles)),
                           topPoint(view, PoseMath::footPosition(leg, angles))};
        // Servo numbers start at 1, the flags at index 0.
        const bool hipProblem = m_problemServos[std::size_t(servos.hip - 1)];
        const bool linkageProblem = m_problemServos[std::size_t(servos.linkage - 1)];
        drawLeg(painter, at, s, hipProblem, linkageProblem, false);

        const double inwards = servos.left ? 0.3 : -0.3;
        // The label offsets are in screen pixels, where y grows downwards: the sign is turned
        // below, so a front leg's number moves up the page and a rear leg's down.
        const double outwards = servos.front ? 0.22 : -0.22;
        drawLabel(painter, at.hip + QPointF(inwards * s, 0), QString::number(servos.hip),
                  hipProblem ? problemColour : labelColour);
        drawLabel(painter, at.linkage + QPointF(0, -outwards * s), QString::number(servos.linkage),
                  linkageProblem ? problemColour : labelColour);
    }

    // The front, above the head.
    painter.setPen(QPen(labelColour, std::max(1.5, 0.025 * s)));
    const QPointF arrowBase = topPoint(view, 0, 1.62);
    const QPointF arrowTip = topPoint(view, 0, 1.85);
    drawArrow(painter, arrowBase, arrowTip, 0.1 * s);
    drawLabel(painter, topPoint(view, 0, 2.02), PreviewTexts::text(m_language, PreviewTexts::Front), labelColour);
}

void PoseView::drawSideView(QPainter &painter, const QRectF &area) const
{
    drawTitle(painter, area, PreviewTexts::text(m_language, PreviewTexts::SideView));
    const View view = fit(area, sideWidth, sideHeight);
    const double s = view.scale;

    const auto bodyFace = [&](double x, double y0, double y1, double z0, double z1) {
        QPolygonF face;
        face << sidePoint(view, {x, y0, z0}) << sidePoint(view, {x, y1, z0}) << sidePoint(view, {x, y1, z1})
             << sidePoint(view, {x, y0, z1});
        return face;
    };
    const double near = PoseMath::bodyHalfWidth;
    const double bodyBottom = -0.1;
    const double bodyTop = 0.2;

    // The far side first, faded, so that the near side covers it.
    painter.setPen(QPen(faded(outlineColour, true), std::max(1.0, 0.03 * s)));
    painter.setBrush(faded(bodyColour, true));
    painter.drawPolygon(bodyFace(-near, -PoseMath::bodyHalfLength, PoseMath::bodyHalfLength, bodyBottom, bodyTop));

    struct Label
    {
        QPointF at;
        QString text;
        QColor colour;
    };
    std::vector<Label> labels;
    // Draws the leg at once but only queues its numbers, with their positions and colours fixed
    // now.
    const auto drawSideLeg = [&](int leg, bool far) {
        const PoseMath::LegServos servos = PoseMath::legServos(leg);
        const PoseMath::LegAngles angles = PoseMath::legAngles(leg, m_pose, m_deviations);
        const LegPoints at{sidePoint(view, PoseMath::hipPosition(leg)),
                           sidePoint(view, PoseMath::linkagePosition(leg, angles)),
                           sidePoint(view, PoseMath::footPosition(leg, angles))};
        const bool hipProblem = m_problemServos[std::size_t(servos.hip - 1)];
        const bool linkageProblem = m_problemServos[std::size_t(servos.linkage - 1)];
        drawLeg(painter, at, s, hipProblem, linkageProblem, far);
        const double side = far ? 1.0 : -1.0;
        labels.push_back({at.hip + QPointF(0, -0.3 * s), QString::number(servos.hip),
                          faded(hipProblem ? problemColour : labelColour, far)});
        // A far leg's number goes right and up from the servo, a near leg's left and down, which
        // helps to keep the two sides apart.
        labels.push_back({at.linkage + QPointF(side * 0.25 * s, -side * 0.12 * s), QString::number(servos.linkage),
                          faded(linkageProblem ? problemColour : labelColour, far)});
    };
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        if (PoseMath::legServos(leg).left)
            drawSideLeg(leg, true);
    }

    // The near face is opaque and hides what lies behind it, so it comes after the left legs and
    // before the right ones. Drawing the legs changed pen and brush, so both are set again.
    painter.setPen(QPen(outlineColour, std::max(1.0, 0.03 * s)));
    painter.setBrush(bodyColour);
    painter.drawPolygon(bodyFace(near, -PoseMath::bodyHalfLength, PoseMath::bodyHalfLength, bodyBottom, bodyTop));
    painter.drawPolygon(bodyFace(0.36, PoseMath::bodyHalfLength, 1.55, -0.02, 0.33));

    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        if (!PoseMath::legServos(leg).left)
            drawSideLeg(leg, false);
    }

    // Numbers last, so that no leg or body covers one.
    setLabelFont(painter, s, true);
    for (const Label &label : labels)
        drawLabel(painter, label.at, label.text, label.colour);

    // The front, beyond the head.
    painter.setPen(QPen(labelColour, std::max(1.5, 0.025 * s)));
    // At x = 0 the oblique shift is nil, so the arrow keeps its plain y and z, and the label sits
    // over its middle at 1.75.
    const QPointF arrowBase = sidePoint(view, {0, 1.55, 0.75});
    const QPointF arrowTip = sidePoint(view, {0, 1.95, 0.75});
    drawArrow(painter, arrowBase, arrowTip, 0.1 * s);
    setLabelFont(painter, s, true);
    drawLabel(painter, sidePoint(view, {0, 1.75, 0.95}), PreviewTexts::text(m_language, PreviewTexts::Front),
              labelColour);
}
