/*
 * Draws one moment of a simulated walk in perspective, working in centimetres with z up and the
 * ground at z = 0. The setters store a result, an index, a text or a camera angle and ask for a
 * repaint; the paint then builds a Camera and sends the scene's points through project(). That
 * gives nothing for a point too near the eye or behind it, so the drawing code tests each result.
 * There is no depth buffer: later painting covers earlier, so the order of the drawing calls
 * matters.
 */
#include "window/physics/physicsview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

Physics::Vec3 add(const Physics::Vec3 &a, const Physics::Vec3 &b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Physics::Vec3 scaled(const Physics::Vec3 &a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

Physics::Vec3 minus(const Physics::Vec3 &a, const Physics::Vec3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Physics::Vec3 &a, const Physics::Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// The axes are perpendicular and of unit length, so a dot product with one gives centimetres along
// it; focal and centre are in pixels.
struct PhysicsView::Camera
{
    Physics::Vec3 eye;
    Physics::Vec3 right;
    Physics::Vec3 up;
    Physics::Vec3 forward;
    double focal = 1.0;
    QPointF centre;
};

PhysicsView::PhysicsView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
}

// The index goes back to 0 because the new result may have fewer samples than the old index, and
// camera() and paintEvent() look samples up by it.
void PhysicsView::setSimulation(const Physics::Result &result, const RobotModel &model)
{
    m_result = result;
    m_model = model;
    m_index = 0;
    update();
}

void PhysicsView::clearSimulation()
{
    m_result = {};
    m_index = 0;
    update();
}

void PhysicsView::setSampleIndex(int index)
{
    // With no samples the count less one is -1, an upper bound below the lower, which std::clamp
    // does not allow; the max makes it 0. With 50 samples, index 60 becomes 49.
    const int clamped = std::clamp(index, 0, std::max(0, sampleCount() - 1));
    if (clamped == m_index)
        return;
    m_index = clamped;
    update();
}

void PhysicsView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    update();
}

void PhysicsView::setCamera(double yaw, double pitch, double distance)
{
    // fmod keeps the sign, so -370 becomes -10, the same direction. The limits below hold the eye
    // above the ground: at 10 cm and 5 degrees it is still about 0.9 cm up.
    m_yaw = std::fmod(yaw, 360.0);
    m_pitch = std::clamp(pitch, 5.0, 89.0);
    m_distance = std::clamp(distance, 10.0, 400.0);
    update();
}

PhysicsView::Camera PhysicsView::camera() const
{
    // The camera looks at the robot's place on the ground, following it as it walks.
    Physics::Vec3 target;
    if (hasSimulation()) {
        const Physics::Sample &s = m_result.samples.at(m_index);
        target = {s.bodyCentre.x, s.bodyCentre.y, 0.0};
    }
    const double yaw = m_yaw * pi / 180.0;
    const double pitch = m_pitch * pi / 180.0;
    Camera c;
    // At yaw 0 and pitch 0 this would be (0, 1, 0); a growing yaw turns it towards +x, a growing
    // pitch tips it down. right depends on yaw alone, so the horizon stays level.
    c.forward = {std::cos(pitch) * std::sin(yaw), std::cos(pitch) * std::cos(yaw), -std::sin(pitch)};
    c.right = {std::cos(yaw), -std::sin(yaw), 0.0};
    // The cross product right x forward: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). Swapped, the
    // picture would be upside down.
    c.up = {c.right.y * c.forward.z - c.right.z * c.forward.y, c.right.z * c.forward.x - c.right.x * c.forward.z,
            c.right.x * c.forward.y - c.right.y * c.forward.x};
    c.eye = minus(target, scaled(c.forward, m_distance));
    c.focal = 1.2 * std::min(width(), height());
    c.centre = QPointF(width() / 2.0, height() / 2.0);
    return c;
}

std::optional<QPointF> PhysicsView::project(const Camera &c, const Physics::Vec3 &point) const
{
    const Physics::Vec3 d = minus(point, c.eye);
    const double depth = dot(d, c.forward);
    // The 1 cm limit keeps the divisions below from blowing up and drops points behind the eye,
    // which would come out mirrored.
    if (depth < 1.0)
        return std::nullopt;
    // Offsets shrink with depth: with a focal of 360, a point 35 cm ahead and 5 cm to the right
    // lands 360 * 5 / 35 = 51 pixels right of the centre. The vertical part is subtracted because
    // screen y grows downwards.
    return QPointF(c.centre.x() + c.focal * dot(d, c.right) / depth, c.centre.y() - c.focal * dot(d, c.up) / depth);
}

void PhysicsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(246, 247, 250));
    const Camera c = camera();
    if (!hasSimulation()) {
        drawGrid(painter, c, {});
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        return;
    }
    const Physics::Sample &s = m_result.samples.at(m_index);
    drawGrid(painter, c, s.bodyCentre);
    // Where in the group the picture is, in seconds: the same in every language.
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(rect().adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("%1 / %2 s")
                         .arg(double(s.ms) / 1000.0, 0, 'f', 2)
                         .arg(double(m_result.report.simulatedMs) / 1000.0, 0, 'f', 2));

    // The path walked up to now, on the ground.
    QPainterPath path;
    bool started = false;
    for (int i = 0; i <= m_index; ++i) {
        const Physics::Vec3 &at = m_result.samples.at(i).bodyCentre;
        const std::optional<QPointF> p = project(c, {at.x, at.y, 0.0});
        if (!p)
            continue;
        if (started) {
            path.lineTo(*p);
        } else {
            path.moveTo(*p);
            started = true;
        }
    }
    painter.setPen(QPen(QColor(230, 140, 20), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    // The support polygon and the centre of mass above it.
    if (s.support.size() >= 2) {
        QPolygonF polygon;
        for (const Physics::Vec2 &corner : s.support)
            if (const std::optional<QPointF> p = project(c, {corner.x, corner.y, 0.0}))
                polygon << *p;
        painter.setPen(QPen(QColor(40, 150, 70), 2));
        painter.setBrush(QColor(60, 180, 90, 70));
        painter.drawPolygon(polygon);
    }
    const std::optional<QPointF> com = project(c, s.centreOfMass);
    const std::optional<QPointF> comGround = project(c, {s.centreOfMass.x, s.centreOfMass.y, 0.0});
    drawRobot(painter, c, s);
    if (com && comGround) {
        // A margin of zero counts as inside; a sample without a margin is red as well.
        const bool inside = s.hasMargin && s.marginCm >= 0;
        const QColor colour = inside ? QColor(30, 90, 200) : QColor(210, 40, 40);
        painter.setPen(QPen(colour, 1.5, Qt::DashLine));
        painter.drawLine(*com, *comGround);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(colour);
        painter.drawEllipse(*comGround, 4, 4);
        painter.setBrush(Qt::white);
        painter.drawEllipse(*com, 3, 3);
    }
}

void PhysicsView::drawGrid(QPainter &painter, const Camera &c, const Physics::Vec3 &centre) const
{
    constexpr double spacing = 5.0; // cm
    constexpr int lines = 12;
    // Snapped to whole spacings so the lines stay put while the robot walks over them: a centre at
    // 7.4 gives 5, one at 7.6 gives 10. An unsnapped grid would travel with the robot.
    const double x0 = std::round(centre.x / spacing) * spacing;
    const double y0 = std::round(centre.y / spacing) * spacing;
    const double reach = spacing * lines;
    painter.setPen(QPen(QColor(205, 208, 215), 1));
    for (int i = -lines; i <= lines; ++i) {
        const double x = x0 + i * spacing;
        const double y = y0 + i * spacing;
        const std::array<std::pair<Physics::Vec3, Physics::Vec3>, 2> segments{
            {{{x, y0 - reach, 0}, {x, y0 + reach, 0}}, {{x0 - reach, y, 0}, {x0 + reach, y, 0}}}};
        for (const auto &[a, b] : segments) {
            // Clip at the camera's near side by walking the line in pieces.
            constexpr int pieces = 12;
            // Emptied again by a point that does not project, so a 10 cm piece is drawn only when
            // both its ends do. Projecting just a line's two ends would lose all of it when one is
            // behind the eye.
            std::optional<QPointF> last;
            for (int k = 0; k <= pieces; ++k) {
                const double t = double(k) / pieces;
                const std::optional<QPointF> p = project(c, add(a, scaled(minus(b, a), t)));
                if (p && last)
                    painter.drawLine(*last, *p);
                last = p;
            }
        }
    }
}

void PhysicsView::drawRobot(QPainter &painter, const Camera &c, const Physics::Sample &s) const
{
    // Dividing by 20 halves a full size and turns mm into cm: 100 mm gives 5.
    const double halfWidth = m_model.bodyWidthMm / 20.0;
    const double halfLength = m_model.bodyLengthMm / 20.0;
    const double halfHeight = m_model.bodyHeightMm / 20.0;
    std::array<Physics::Vec3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        // The bits of the corner number choose the side along the body's axes: 1 for +x, 2 for +y,
        // 4 for +z. Corners 6 and 7 are thus the two at the top front, and the face table relies
        // on the same numbering.
        const double sx = (i & 1) ? 1 : -1;
        const double sy = (i & 2) ? 1 : -1;
        const double sz = (i & 4) ? 1 : -1;
        corners[std::size_t(i)] =
            add(s.bodyCentre, add(scaled(s.bodyAxes[0], sx * halfWidth),
                                  add(scaled(s.bodyAxes[1], sy * halfLength), scaled(s.bodyAxes[2], sz * halfHeight))));
    }
    // Faces far from the camera first, so that the near ones cover them.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    struct Face
    {
        double depth;
        int index;
    };
    std::vector<Face> order;
    for (int f = 0; f < 6; ++f) {
        Physics::Vec3 middle;
        for (int k = 0; k < 4; ++k)
            middle = add(middle, scaled(corners[std::size_t(faces[f][k])], 0.25));
        order.push_back({dot(minus(middle, c.eye), c.forward), f});
    }
    std::sort(order.begin(), order.end(), [](const Face &a, const Face &b) { return a.depth > b.depth; });

    // Called once before the body and once after it: legs with the hip beyond the body centre go
    // behind, the others in front. The hip alone decides, so a swinging foot cannot move its leg
    // between the two calls.
    const auto drawLegs = [&](bool nearSide) {
        for (int leg = 0; leg < 4; ++leg) {
            const Physics::Vec3 &hip = s.hips[std::size_t(leg)];
            const Physics::Vec3 &foot = s.feet[std::size_t(leg)];
            const bool near = dot(minus(hip, s.bodyCentre), c.forward) < 0;
            if (near != nearSide)
                continue;
            const std::optional<QPointF> a = project(c, hip);
            const std::optional<QPointF> b = project(c, foot);
            if (!a || !b)
                continue;
            painter.setPen(QPen(QColor(70, 75, 90), 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(*a, *b);
            // The foot's radius in the same perspective, at least 3 pixels: 5 mm at depth 35 with
            // a focal of 360 gives 0.5 * 360 / 35 = 5.1.
            const double radius = std::max(3.0, c.focal * (m_model.footRadiusMm / 10.0) /
                                                    std::max(1.0, dot(minus(foot, c.eye), c.forward)));
            const bool down = s.footDown[std::size_t(leg)];
            painter.setPen(QPen(down ? QColor(20, 120, 50) : QColor(70, 75, 90), 2));
            painter.setBrush(down ? QColor(60, 200, 90) : QColor(255, 255, 255));
            painter.drawEllipse(*b, radius, radius);
        }
    };
    drawLegs(false);
    for (const Face &face : order) {
        // The table lists corners round the rim, as 0, 1, 3, 2; in the order 0, 1, 2, 3 the
        // outline would cross itself.
        QPolygonF polygon;
        for (int k = 0; k < 4; ++k)
            if (const std::optional<QPointF> p = project(c, corners[std::size_t(faces[face.index][k])]))
                polygon << *p;
        const bool top = face.index == 1;
        painter.setPen(QPen(QColor(60, 70, 100), 1.5));
        painter.setBrush(top ? QColor(150, 175, 225, 235) : QColor(120, 140, 190, 235));
        painter.drawPolygon(polygon);
    }
    // The front edge of the top, so the heading shows from any side.
    const std::optional<QPointF> frontLeft = project(c, corners[6]);
    const std::optional<QPointF> frontRight = project(c, corners[7]);
    if (frontLeft && frontRight) {
        painter.setPen(QPen(QColor(220, 60, 60), 3));
        painter.drawLine(*frontLeft, *frontRight);
    }
    drawLegs(true);
}

void PhysicsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->position();
}

void PhysicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    const QPointF delta = event->position() - *m_dragFrom;
    // The start moves along, so each event adds just its own step: 100 pixels to the right turn 50
    // degrees. At a pitch limit, dragging back therefore acts at once.
    m_dragFrom = event->position();
    setCamera(m_yaw + delta.x() * 0.5, m_pitch + delta.y() * 0.3, m_distance);
}

void PhysicsView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
}

void PhysicsView::wheelEvent(QWheelEvent *event)
{
    // A notch of a common wheel is 120 units. One step forward takes 35 cm to 29.75, one back
    // divides by 0.85 again, so the two cancel unless a limit was reached.
    const double steps = event->angleDelta().y() / 120.0;
    setCamera(m_yaw, m_pitch, m_distance * std::pow(0.85, steps));
    event->accept();
}
