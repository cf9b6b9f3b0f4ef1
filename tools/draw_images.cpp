// Draws the pictures the program embeds as resources.
// Usage: draw_images <output directory>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Besides the drawings, paletteFor puts this exact colour at index 1 of the reduced-colour icon
// palettes, so a change here alters those entries too.
const QColor kOrange(243, 152, 0);
const QColor kLeaderRed(226, 20, 20);

// The fill is required: a QImage made from a size and format starts with undefined pixels. Where
// nothing is drawn the alpha stays 0, which the icon code later turns into masked pixels.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Render hints belong to the painter and not to the image, so a new QPainter needs this call
// before its first drawing step.
void antialias(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---- toolbar pictures, for where the desktop's icon theme has none ----

const QColor kInk(60, 64, 72);

// Supplies the shared 48 x 48 canvas and runs the callback at once, so the callback may capture by
// reference. The coordinates in the callbacks below are pixels of this canvas.
QImage toolIcon(const std::function<void(QPainter &)> &draw)
{
    QImage img = blank(48, 48);
    QPainter p(&img);
    antialias(p);
    draw(p);
    return img;
}

// Leaves its own pen and white brush set on the painter, so a caller that draws more, as newIcon
// does, has to choose its pen again.
void page(QPainter &p)
{
    QPainterPath sheet;
    sheet.moveTo(12, 5);
    sheet.lineTo(30, 5);
    sheet.lineTo(38, 13);
    sheet.lineTo(38, 43);
    sheet.lineTo(12, 43);
    sheet.closeSubpath();
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    // Completes the folded corner: the sheet cuts it diagonally from (30, 5) to (38, 13), and
    // these two segments add the other sides of the flap.
    p.drawPolyline(QVector<QPointF>{{30, 5}, {30, 13}, {38, 13}});
}

QImage newIcon()
{
    return toolIcon([](QPainter &p) {
        page(p);
        p.setPen(QPen(kOrange, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(25, 22), QPointF(25, 36));
        p.drawLine(QPointF(18, 29), QPointF(32, 29));
    });
}

QImage openIcon()
{
    return toolIcon([](QPainter &p) {
        p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kOrange.lighter(130));
        p.drawPolygon(QPolygonF({{4, 12}, {18, 12}, {22, 16}, {40, 16}, {40, 40}, {4, 40}}));
        p.setBrush(kOrange);
        p.drawPolygon(QPolygonF({{4, 40}, {11, 22}, {46, 22}, {40, 40}}));
    });
}

QImage saveIcon()
{
    return toolIcon([](QPainter &p) {
        p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(70, 120, 200));
        p.drawPolygon(QPolygonF({{6, 6}, {36, 6}, {42, 12}, {42, 42}, {6, 42}}));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(13, 6, 20, 12));
        p.drawRect(QRectF(12, 26, 24, 16));
        p.setPen(QPen(kInk, 3));
        p.drawLine(QPointF(27, 9), QPointF(27, 15));
    });
}

// Both directions come from one left-pointing drawing, so an edit to the curve or the arrow head
// shows in both icons.
QImage turnIcon(bool back)
{
    return toolIcon([back](QPainter &p) {
        p.save();
        if (!back) {
            // Painter transforms act on points in reverse order of the calls: x is negated first,
            // then moved by 48. The arrow tip at x = 4 becomes -4 and lands at 44. With the two
            // calls swapped it would land at -52, outside the canvas.
            p.translate(48, 0);
            p.scale(-1, 1);
        }
        p.setPen(QPen(kInk, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath curve;
        curve.moveTo(12, 20);
        curve.lineTo(30, 20);
        curve.cubicTo(44, 20, 44, 40, 30, 40);
        curve.lineTo(20, 40);
        p.drawPath(curve);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({{4, 20}, {16, 10}, {16, 30}}));
        p.restore();
    });
}

QImage previewIcon()
{
    return toolIcon([](QPainter &p) {
        p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        QPainterPath eye;
        eye.moveTo(4, 24);
        // A quadratic curve reaches only halfway to its control point. With the ends at y = 24 and
        // the control at y = 2 the lid peaks at y = 13, which leaves room for the iris of radius 8
        // and its outline.
        eye.quadTo(24, 2, 44, 24);
        eye.quadTo(24, 46, 4, 24);
        p.drawPath(eye);
        p.setBrush(kOrange);
        p.drawEllipse(QPointF(24, 24), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(24, 24), 3.5, 3.5);
    });
}

QImage downloadIcon()
{
    return toolIcon([](QPainter &p) {
        p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QVector<QPointF>{{6, 30}, {6, 42}, {42, 42}, {42, 30}});
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawPolygon(QPolygonF({{19, 4}, {29, 4}, {29, 20}, {37, 20}, {24, 35}, {11, 20}, {19, 20}}));
    });
}

QImage runIcon()
{
    return toolIcon([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 160, 80));
        p.drawPolygon(QPolygonF({{12, 6}, {42, 24}, {12, 42}}));
    });
}

QImage stopIcon()
{
    return toolIcon([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(215, 60, 50));
        p.drawRoundedRect(QRectF(9, 9, 30, 30), 4, 4);
    });
}

// ---- small pictures ----

QImage statusDisc(const QColor &color)
{
    // Three layers painted from back to front: a pale disc of radius 73, the coloured disc of
    // radius 60 that leaves a 13 pixel rim of the first one visible, and the highlight.
    QImage img = blank(150, 150);
    QPainter p(&img);
    antialias(p);
    const QPointF c(75, 75);
    QRadialGradient rim(c, 74);
    rim.setColorAt(0.0, color.lighter(150));
    rim.setColorAt(1.0, color.lighter(125));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawEllipse(c, 73, 73);
    // The gradient is centred up and left of the disc so that light seems to fall from there. The
    // far edge of the disc is about 81 pixels from that centre, beyond the radius of 64, and takes
    // the last, darkest colour.
    QRadialGradient body(QPointF(62, 58), 64);
    body.setColorAt(0.0, color.lighter(115));
    body.setColorAt(0.6, color);
    body.setColorAt(1.0, color.darker(108));
    p.setBrush(body);
    p.drawEllipse(c, 60, 60);
    // a soft highlight so the small indicator reads as a lamp
    QRadialGradient shine(QPointF(58, 50), 30);
    shine.setColorAt(0.0, QColor(255, 255, 255, 110));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(QPointF(58, 50), 30, 24);
    return img;
}

// With pause set the mark is a white rounded square painted on the disc. Otherwise it is a
// triangular hole, through which whatever lies behind the picture shows.
QImage onlineButton(bool pause)
{
    QImage img = blank(120, 120);
    QPainter p(&img);
    antialias(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(60, 60), 58, 58);
    if (pause) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(38, 38, 44, 44), 8, 8);
    } else {
        // The triangle is cut out: clear it to full transparency.
        const qreal r = 9;
        QPainterPath tri;
        const QPointF a(46, 34), b(46, 86), tip(88, 60);
        tri.moveTo(a);
        tri.lineTo(tip);
        tri.lineTo(b);
        tri.closeSubpath();
        QPainterPathStroker round;
        round.setWidth(r);
        round.setJoinStyle(Qt::RoundJoin);
        // Joining the triangle with its own 9 pixel outline grows it by 4.5 pixels on each side
        // and rounds the corners. The tip at x = 88 reaches about 92.5, still well inside the
        // disc, whose right edge is at 118.
        const QPainterPath shape = tri.united(round.createStroke(tri));
        // Clear mode ignores the source colour, so the black brush only makes the path count as
        // filled. The mode stays set on this painter: anything drawn after this would erase as
        // well.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setBrush(Qt::black);
        p.drawPath(shape);
    }
    return img;
}

// The mark 't' draws a tick and 'x' a cross. Any other character falls through to the letter i,
// built from a dot and a bar, so an unknown mark gives no error.
QImage statusSquare(const QColor &color, char mark)
{
    QImage img = blank(100, 100);
    QPainter p(&img);
    antialias(p);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 16, 16);
    QPen white(Qt::white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    if (mark == 't') {
        QPainterPath tick;
        tick.moveTo(25, 52);
        tick.lineTo(43, 70);
        tick.lineTo(76, 32);
        p.drawPath(tick);
    } else if (mark == 'x') {
        p.drawLine(QPointF(30, 30), QPointF(70, 70));
        p.drawLine(QPointF(70, 30), QPointF(30, 70));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(50, 26), 7.5, 7.5);
        p.drawRoundedRect(QRectF(43, 41, 14, 40), 5, 5);
    }
    return img;
}

QImage indexMarker()
{
    QImage img = blank(23, 21);
    QPainter p(&img);
    antialias(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPointF tri[3] = {QPointF(6, 3), QPointF(19, 10.5), QPointF(6, 18)};
    p.drawPolygon(tri, 3);
    return img;
}

// ---- the icon: the robot from the side in orange lines ----

void paintRobotSide(QPainter &p, qreal size)
{
    // The drawing is laid out on a 256 x 256 grid and scaled to the wanted size, which must be
    // above zero. Save and restore keep the scaling from leaking to the caller.
    p.save();
    p.scale(size / 256.0, size / 256.0);
    const qreal unit = 256.0 / size; // one device pixel in drawing units
    // Keeps strokes at least 1.5 device pixels wide in small icons. At size 16 one pixel is 16
    // units, so the line is 24 units; at size 32 the floor would be 12 units and the normal 15
    // wins. The floor takes effect below about size 26.
    const qreal line = std::max(15.0, 1.5 * unit);
    QPen pen(kOrange, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // body and head, the head forward (left) and raised
    p.drawRoundedRect(QRectF(70, 96, 164, 56), 22, 22);
    p.drawRoundedRect(QRectF(14, 40, 74, 58), 18, 18);
    p.drawLine(QPointF(70, 98), QPointF(80, 108));
    // tail
    p.drawLine(QPointF(234, 112), QPointF(248, 84));
    // legs: thigh down and back to the knee, shin forward to the foot
    const QPointF hips[2] = {QPointF(104, 150), QPointF(200, 150)};
    for (const QPointF &hip : hips) {
        // For the first hip at (104, 150) the knee is at (80, 196), the foot at (102, 244) and the
        // toe at (120, 244). With the 24 unit pen of size 16 the foot's lower edge falls exactly
        // on 256, so a longer leg would be cut off.
        const QPointF knee = hip + QPointF(-24, 46);
        const QPointF foot = knee + QPointF(22, 48);
        QPainterPath leg;
        leg.moveTo(hip);
        leg.lineTo(knee);
        leg.lineTo(foot);
        leg.lineTo(foot + QPointF(18, 0));
        p.drawPath(leg);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    for (const QPointF &hip : hips)
        p.drawEllipse(hip, line * 1.1, line * 1.1);
    // Below 32 pixels the eye is left out, since the widened lines leave too little room inside
    // the head.
    if (size >= 32)
        p.drawEllipse(QPointF(44, 68), line * 0.7, line * 0.7);
    p.restore();
}

QImage robotIcon(int size)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    antialias(p);
    paintRobotSide(p, size);
    return img;
}

// ---- the robot from above with leader lines to the servo boxes ----

// The panel shows the picture scaled into a label.
struct PanelToPicture
{
    QRectF label;   // where the picture is shown, in panel coordinates
    QSizeF picture; // picture size in pixels
    // Shifts by the label's top and scales by the ratio of heights. For a label at y = 105 that is
    // 500 high and a picture of 904 pixels, panel height 225 maps to 120 * 904 / 500, about 217.
    // Values outside the label are not clamped, and the label height must not be zero.
    qreal mapY(qreal y) const { return (y - label.y()) * picture.height() / label.height(); }
};

QPen leaderPen()
{
    // Dash lengths count in pen widths: 4 and 2.5 at width 4 give dashes of 16 pixels and gaps of
    // 10. The flat cap keeps the dashes from growing into the gaps.
    QPen pen(kLeaderRed, 4, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setDashPattern({4, 2.5});
    return pen;
}

// Draws with whatever pen and brush are current, so the caller sets both first. The position is
// the block's centre, not its corner.
void servoBlock(QPainter &p, QPointF centre, QSizeF size)
{
    p.drawRoundedRect(QRectF(centre - QPointF(size.width(), size.height()) / 2, size), 8, 8);
}

// Paints in layers, later ones covering earlier ones: body and head, then the legs with their
// servos, then the leader lines, then the dots on the servos. The leg table feeds the last three
// layers, so moving a servo there moves its line and dot too.
QImage robotTopView()
{
    const int W = 762, H = 904;
    QImage img = blank(W, H);
    QPainter p(&img);
    antialias(p);

    const QColor yellow(255, 196, 0);
    const QColor edge(176, 120, 0);
    // The label rectangle and the servoBox corners below share the panel's coordinates. The leader
    // lines meet the boxes only while both agree with the panel's layout, so change them together
    // with it.
    const PanelToPicture toPic{QRectF(125, 105, 421, 500), QSizeF(W, H)};

    // Body, head at the top.
    p.setPen(QPen(edge, 5));
    p.setBrush(yellow);
    QPainterPath body;
    body.addRoundedRect(QRectF(266, 150, 230, 640), 46, 46);
    p.drawPath(body);
    QPainterPath head;
    head.addRoundedRect(QRectF(296, 62, 170, 120), 50, 50);
    p.drawPath(head);
    // Eyes and a spine plate for some depth
    p.setBrush(edge);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(346, 100), 11, 11);
    p.drawEllipse(QPointF(416, 100), 11, 11);
    p.setBrush(yellow.lighter(115));
    p.setPen(QPen(edge, 3));
    p.drawRoundedRect(QRectF(306, 230, 150, 480), 26, 26);
    p.setPen(QPen(edge, 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(336, 290 + i * 72), QPointF(426, 290 + i * 72));

    // Legs. Per leg: the hip servo (odd) on the body side, the linkage servo
    // (even) further out, then the leg with its foot.
    struct Leg
    {
        int hipServo, linkServo;
        QPointF hip, link, foot;
    };
    // Reflects a point about the vertical centre line of the picture: x = 238 becomes 762 - 238 =
    // 524, and y is unchanged.
    auto mirror = [W](QPointF pt) { return QPointF(W - pt.x(), pt.y()); };
    // Front-left leg (servos 7, 8) and back-left leg (5, 6); the right legs mirror them.
    const QPointF flHip(238, 300), flLink(158, 212), flFoot(48, 250);
    const QPointF blHip(238, 640), blLink(158, 560), blFoot(48, 690);
    const std::vector<Leg> legs = {
        {7, 8, flHip, flLink, flFoot},
        {5, 6, blHip, blLink, blFoot},
        {3, 4, mirror(flHip), mirror(flLink), mirror(flFoot)},
        {1, 2, mirror(blHip), mirror(blLink), mirror(blFoot)},
    };
    // The servo boxes on the panel (top-left corner; each 120 x 110), by servo number.
    const QHash<int, QPointF> servoBox = {
        {1, {530, 495}}, {2, {495, 350}}, {3, {530, 170}}, {4, {495, 30}},
        {5, {15, 495}},  {6, {45, 350}},  {7, {15, 170}},  {8, {45, 30}},
    };
    // Picture height of a servo's leader line end: the middle of the part of
    // its box that lies beside the picture.
    auto leaderEndY = [&](int servo) {
        // Clipping to the label keeps the line end inside the picture. Box 8 spans 30 to 140, but
        // the label starts at 105, so the middle is taken of 105 to 140: 122.5, which maps to
        // about 32. The unclipped middle, 85, would map above the picture's top edge.
        const qreal top = std::max(servoBox[servo].y(), toPic.label.top());
        const qreal bottom = std::min(servoBox[servo].y() + 110, toPic.label.bottom());
        return toPic.mapY((top + bottom) / 2);
    };

    for (const Leg &leg : legs) {
        const bool left = leg.hip.x() < W / 2;
        const qreal out = left ? -1 : 1;
        // thigh and foot
        p.setPen(QPen(edge, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(yellow);
        QPainterPath thigh;
        const QPointF dir = leg.foot - leg.hip;
        const qreal len = std::hypot(dir.x(), dir.y());
        // A vector 26 pixels long at right angles to the leg. Added and subtracted, it makes the
        // thigh 52 pixels wide at the hip, and with the factor 0.6 about 31 at the foot, where the
        // disc covers the end. Hip and foot must differ, as their distance is the divisor.
        const QPointF n(-dir.y() / len * 26, dir.x() / len * 26);
        thigh.moveTo(leg.hip + n);
        thigh.lineTo(leg.foot + n * 0.6);
        thigh.lineTo(leg.foot - n * 0.6);
        thigh.lineTo(leg.hip - n);
        thigh.closeSubpath();
        p.drawPath(thigh);
        p.drawEllipse(leg.foot, 24, 24);
        // linkage rod from the linkage servo to the middle of the leg
        const QPointF mid = leg.hip + dir * 0.55;
        // Outlines the rod by drawing it twice: the dark line is 16 wide and the yellow one over
        // it 9, which leaves a border of 3.5 pixels on either side.
        p.setPen(QPen(edge, 16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(leg.link, mid);
        p.setPen(QPen(yellow, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(leg.link, mid);
        // servo housings
        p.setPen(QPen(edge, 5));
        p.setBrush(yellow);
        servoBlock(p, leg.hip + QPointF(out * 4, 0), QSizeF(64, 96));
        servoBlock(p, leg.link, QSizeF(60, 60));
        p.setBrush(yellow.darker(112));
        p.drawEllipse(leg.hip, 19, 19);
        p.drawEllipse(leg.link, 17, 17);
    }

    // Leader lines: from each servo out to the picture edge at the height of
    // its box on the panel, so that the line's end lies under the box.
    for (const Leg &leg : legs) {
        const bool left = leg.hip.x() < W / 2;
        const qreal edgeX = left ? 0 : W;
        const std::pair<QPointF, int> ends[2] = {{leg.hip, leg.hipServo}, {leg.link, leg.linkServo}};
        for (const auto &[dot, servo] : ends) {
            const qreal y = leaderEndY(servo);
            // The line runs level from the picture edge to 24 pixels outside the servo, then
            // slants to it. For servo 7 at (238, 300) the level part lies at about y = 217 and
            // bends at x = 214.
            const QPointF elbow(dot.x() + (left ? -1 : 1) * 24, y);
            p.setPen(leaderPen());
            p.setBrush(Qt::NoBrush);
            // drawn from the edge so that the dash pattern starts, inked, under the box
            QPainterPath path;
            path.moveTo(edgeX, y);
            path.lineTo(elbow);
            path.lineTo(dot);
            p.drawPath(path);
        }
    }
    // The dots come last so that they hide the ends of the leader lines.
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(kLeaderRed);
    for (const Leg &leg : legs) {
        p.drawEllipse(leg.hip, 13, 13);
        p.drawEllipse(leg.link, 13, 13);
    }
    return img;
}

// ---- the robot in three-quarter view with the foot axes ----

struct Oblique
{
    // The picture position of the robot frame's zero point.
    QPointF origin;
    // robot frame: x forward (towards the head), y to the robot's left (towards
    // the viewer), z up
    QPointF operator()(qreal x, qreal y, qreal z) const
    {
        return QPointF(origin.x() - x * 1.25 + y * 0.35, origin.y() + y * 0.45 - z + x * 0.04);
    }
};

void arrow(QPainter &p, QPointF from, QPointF to, const QString &label, QPointF labelOffset)
{
    QPen dashed(kLeaderRed, 4.5, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({3.5, 2.2});
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // The direction is divided by its length, so the two points must not coincide.
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    // The shaft stops where the head begins, 24 pixels before the tip, so that its blunt end does
    // not stick out past the point. An arrow should therefore be longer than 24 pixels.
    const QPointF base = to - u * 24;
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawLine(from, base);
    p.setPen(Qt::NoPen);
    p.setBrush(kLeaderRed);
    const QPointF head[3] = {to, base + n * 12, base - n * 12};
    p.drawPolygon(head, 3);
    QFont f;
    f.setPixelSize(36);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kLeaderRed);
    // The label is centred in a 60 x 48 box around this point, so the offset moves the middle of
    // the letter relative to the tip.
    const QPointF at = to + labelOffset;
    p.drawText(QRectF(at.x() - 30, at.y() - 24, 60, 48), Qt::AlignCenter, label);
}

// Hidden parts are handled by paint order alone: far legs, body, head with eyes, cover plate, near
// legs, and the axes on top. Reordering these calls changes what covers what.
QImage robotThreeQuarter()
{
    const int W = 948, H = 840;
    QImage img = blank(W, H);
    QPainter p(&img);
    antialias(p);
    const QColor yellow(255, 196, 0);
    const QColor side(228, 164, 0);
    const QColor edge(150, 100, 0);
    const Oblique at{QPointF(440, 376)};

    auto face = [&](const QVector<QPointF> &pts, const QColor &fill) {
        p.setPen(QPen(edge, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPolygon(QPolygonF(pts));
    };
    // A box from (x0, y0, z0) to (x1, y1, z1): the faces that the viewer sees.
    auto box = [&](qreal x0, qreal x1, qreal y0, qreal y1, qreal z0, qreal z1, const QColor &fill) {
        // The faces are the top at z1, the near side at y1 and the front at x1, each in its own
        // shade. The others are never drawn, so the smaller value of each pair has to come first.
        // Note that the arguments go in pairs per axis, not corner by corner.
        face({at(x1, y0, z1), at(x0, y0, z1), at(x0, y1, z1), at(x1, y1, z1)}, fill);
        face({at(x1, y1, z1), at(x0, y1, z1), at(x0, y1, z0), at(x1, y1, z0)}, fill.darker(112));
        face({at(x1, y0, z1), at(x1, y1, z1), at(x1, y1, z0), at(x1, y0, z0)}, fill.darker(125));
    };

    const qreal hipX = 175, hipY = 170, footZ = -300;
    // Takes the hip position in the robot frame and derives the other joints from it. Each limb is
    // stroked twice, 32 wide in the edge colour and 22 in the fill, which gives a 5 pixel outline;
    // the joints go on top to hide the overlaps.
    auto drawLeg = [&](qreal x, qreal y, const QColor &fill) {
        const QPointF hip = at(x, y, 0);
        const QPointF knee = at(x + 70, y, -150);
        const QPointF foot = at(x - 5, y, footZ);
        QPainterPath leg;
        leg.moveTo(hip);
        leg.lineTo(knee);
        leg.lineTo(foot);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(edge, 32, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(leg);
        p.setPen(QPen(fill, 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(leg);
        // the second servo drives the knee through a rod
        const QPointF link = at(x - 60, y, 8);
        const QPointF linkEnd = at(x + 40, y, -100);
        p.setPen(QPen(edge, 13, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(link, linkEnd);
        p.setPen(QPen(fill, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(link, linkEnd);
        p.setPen(QPen(edge, 4));
        p.setBrush(fill.darker(112));
        p.drawEllipse(knee, 15, 15);
        p.drawEllipse(linkEnd, 9, 9);
        p.setBrush(fill);
        p.drawEllipse(hip, 27, 27);
        p.drawEllipse(link, 19, 19);
        p.setBrush(edge);
        p.drawEllipse(foot + QPointF(0, 4), 20, 13);
    };
    // The leg's axes: at the hip for the far legs, at the foot for the near
    // legs, so that each triad sits beside its leg's boxes on the panel.
    auto axes = [&](qreal x, qreal y, bool atFoot) {
        // The sign of y tells near legs (+1) from far ones (-1). It turns the Y arrow outwards,
        // away from the body, and selects the label offsets.
        const qreal s = y > 0 ? 1 : -1;
        const qreal z = atFoot ? footZ : 0;
        // Repeats the shift of -5 that drawLeg gives the foot, so that the triad starts at the
        // drawn foot. Change both together.
        const qreal fx = atFoot ? x - 5 : x;
        const QPointF o = at(fx, y, z);
        arrow(p, o, at(fx + 100, y, z), QStringLiteral("X"), QPointF(-4, -32));
        // The projection shortens y to about 0.57 pixels per unit, so 110 units make an arrow of
        // some 63 pixels and 190 units one of some 108.
        arrow(p, o, at(fx, y + s * (s > 0 ? 110 : 190), z), QStringLiteral("Y"),
              s > 0 ? QPointF(30, 8) : QPointF(-28, -8));
        arrow(p, o, at(fx, y, z + 120), QStringLiteral("Z"), s > 0 ? QPointF(28, 4) : QPointF(-26, 4));
    };

    // the far legs in shade
    drawLeg(hipX, -hipY, yellow.darker(125));
    drawLeg(-hipX, -hipY, yellow.darker(125));
    box(-235, 235, -150, 150, -35, 40, yellow);
    // head, forward of the body
    box(235, 300, -85, 85, -25, 55, yellow.lighter(108));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    // The eyes are polygons of 24 points lying in the plane x = 300, the front face of the head,
    // so the projection slants them with it. They have to follow the head's box, which would
    // otherwise cover them.
    for (qreal y : {-40.0, 40.0}) {
        QPolygonF eye;
        for (int i = 0; i < 24; ++i) {
            const qreal a = i * 2 * M_PI / 24;
            eye << at(300, y + 14 * std::cos(a), 22 + 12 * std::sin(a));
        }
        p.drawPolygon(eye);
    }
    // a cover plate on the back
    face({at(180, -100, 40), at(-180, -100, 40), at(-180, 100, 40), at(180, 100, 40)}, yellow.lighter(112));
    drawLeg(hipX, hipY, yellow);
    drawLeg(-hipX, hipY, yellow);

    axes(hipX, -hipY, false);
    axes(-hipX, -hipY, false);
    axes(hipX, hipY, true);
    axes(-hipX, hipY, true);
    return img;
}

// ---- Windows icon container ----

void put16(QByteArray &b, int v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

// PNG stores its numbers with the high byte first, unlike the icon container around it.
void putBE32(QByteArray &b, quint32 v)
{
    char c[4];
    qToBigEndian<quint32>(v, c);
    b.append(c, 4);
}

// A palette for the indexed entries: transparent pixels take index 0 and are
// masked; the other entries are the most common opaque colours.
QVector<QRgb> paletteFor(const QImage &img, int colours)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            // The threshold of 128 is the same in indexed and andMask. If they differed, a pixel
            // could count as opaque in the mask and still carry index 0, and would show as black.
            if (qAlpha(px) < 128)
                continue;
            const QColor c = QColor::fromRgba(px);
            // quantise a little so that antialiasing does not fill the table
            const QRgb key = qRgb(c.red() & 0xf0, c.green() & 0xf0, c.blue() & 0xf0);
            counts[key] += 1;
        }
    std::vector<std::pair<int, QRgb>> ordered;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ordered.emplace_back(it.value(), it.key());
    // Only the counts are compared, so colours that occur equally often come in no fixed order.
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QVector<QRgb> palette{qRgb(0, 0, 0)};
    // The exact orange goes in ahead of the rounded colours. Rounding turns (243, 152, 0) into
    // (240, 144, 0), so without this entry the solid lines would change shade slightly.
    palette.append(kOrange.rgb());
    for (const auto &entry : ordered) {
        if (palette.size() >= colours)
            break;
        if (!palette.contains(entry.second))
            palette.append(entry.second);
    }
    // The result has exactly the requested number of entries, because the bitmap header announces
    // a full table and the pixel data starts right after it.
    while (palette.size() < colours)
        palette.append(qRgb(0, 0, 0));
    return palette;
}

// The search starts at 1, as index 0 is reserved for transparent pixels: even pure black gets
// another entry. Alpha is ignored, and on equal distance the lower index wins. The palette needs
// at least two entries.
int nearest(const QVector<QRgb> &palette, QRgb px)
{
    int best = 1, bestDist = INT32_MAX;
    for (int i = 1; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - qRed(px), dg = qGreen(palette[i]) - qGreen(px),
                  db = qBlue(palette[i]) - qBlue(px);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Straight (not premultiplied) colours, as the icon entries store them.
QImage unpremultiplied(const QImage &img)
{
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Colour indices per pixel, 0 where transparent.
std::vector<int> indexed(const QImage &img, const QVector<QRgb> &palette)
{
    std::vector<int> out(size_t(img.width() * img.height()), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (qAlpha(px) >= 128)
                out[size_t(y * img.width() + x)] = nearest(palette, px);
        }
    return out;
}

QByteArray andMask(const QImage &img)
{
    // Rows hold one bit per pixel, padded to a multiple of 4 bytes: width 48 needs 6 bytes and
    // takes (79 / 32) * 4 = 8.
    const int stride = ((img.width() + 31) / 32) * 4;
    QByteArray mask;
    for (int y = img.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        mask += row;
    }
    return mask;
}

// Builds a bitmap as it is stored inside an icon: no file header, then the 40-byte info header,
// the palette if there is one, the colour rows and the mask, in this order. It handles depths of
// 4, 8 and 32; any other value below 32 would be packed as if it were 4.
QByteArray bmpEntry(const QImage &source, int bits)
{
    const QImage img = unpremultiplied(source);
    const int w = img.width(), h = img.height();
    QByteArray b;
    put32(b, 40);
    put32(b, quint32(w));
    put32(b, quint32(h * 2)); // colour bitmap plus mask
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);
    put32(b, 0); // image size may be 0 for uncompressed bitmaps
    put32(b, 0);
    put32(b, 0);
    put32(b, bits <= 8 ? (1u << bits) : 0);
    put32(b, 0);
    if (bits == 32) {
        // Bitmap rows are stored from the bottom up. At 4 bytes per pixel they need no padding.
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const QRgb px = img.pixel(x, y);
                b.append(char(qBlue(px)));
                b.append(char(qGreen(px)));
                b.append(char(qRed(px)));
                b.append(char(qAlpha(px)));
            }
    } else {
        const QVector<QRgb> palette = paletteFor(img, 1 << bits);
        for (QRgb c : palette) {
            b.append(char(qBlue(c)));
            b.append(char(qGreen(c)));
            b.append(char(qRed(c)));
            // Palette entries take 4 bytes, of which the last is reserved and zero.
            b.append('\0');
        }
        const std::vector<int> idx = indexed(img, palette);
        // Rounds the row up to whole 32-bit words: 20 pixels at 4 bits are 80 bits, which take 12
        // bytes.
        const int stride = ((w * bits + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(stride, '\0');
            for (int x = 0; x < w; ++x) {
                const int v = idx[size_t(y * w + x)];
                if (bits == 8)
                    row[x] = char(v);
                else
                    row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? v << 4 : v));
            }
            b += row;
        }
    }
    b += andMask(img);
    return b;
}

// The checksum PNG uses, starting from all ones and inverted at the end. The lookup table is
// filled on the first call and kept, so later calls cost one lookup per byte.
quint32 crc32(const QByteArray &data)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    quint32 c = 0xffffffffu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void pngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum also covers the four type letters, so
    // body joins both before crc32 runs.
    putBE32(out, quint32(data.size()));
    QByteArray body(type, 4);
    body += data;
    out += body;
    putBE32(out, crc32(body));
}

// Qt writes palette PNGs at 8 bits per index; the 4-bit entry is encoded here.
QByteArray png4bit(const QImage &source)
{
    const QImage img = unpremultiplied(source);
    const int w = img.width(), h = img.height();
    const QVector<QRgb> palette = paletteFor(img, 16);
    const std::vector<int> idx = indexed(img, palette);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    putBE32(ihdr, quint32(w));
    putBE32(ihdr, quint32(h));
    ihdr.append(char(4)); // bit depth
    ihdr.append(char(3)); // palette colour
    // Compression method, filter method and interlacing, each 0: the standard methods, and rows in
    // plain order.
    ihdr.append(char(0));
    ihdr.append(char(0));
    ihdr.append(char(0));
    pngChunk(out, "IHDR", ihdr);
    QByteArray plte, trns;
    for (int i = 0; i < palette.size(); ++i) {
        plte.append(char(qRed(palette[i])));
        plte.append(char(qGreen(palette[i])));
        plte.append(char(qBlue(palette[i])));
        // Index 0 is fully transparent and the rest fully opaque, so the soft edges of the source
        // become hard ones.
        trns.append(char(i == 0 ? 0 : 255));
    }
    pngChunk(out, "PLTE", plte);
    pngChunk(out, "tRNS", trns);
    QByteArray raw;
    const int stride = (w * 4 + 7) / 8;
    for (int y = 0; y < h; ++y) {
        // Each row begins with its filter byte, so the pixels start at offset 1. A row of 256
        // pixels takes 128 bytes plus this one.
        QByteArray row(stride + 1, '\0'); // filter type 0
        for (int x = 0; x < w; ++x) {
            const int v = idx[size_t(y * w + x)];
            char *byte = row.data() + 1 + x / 2;
            *byte = char(*byte | (x % 2 == 0 ? v << 4 : v));
        }
        raw += row;
    }
    // qCompress prefixes the zlib stream with its own 4-byte length.
    pngChunk(out, "IDAT", qCompress(raw, 9).mid(4));
    pngChunk(out, "IEND", QByteArray());
    return out;
}

// Encodes into memory, so the same bytes can go to a file through writePng or into the icon as an
// entry.
QByteArray png32bit(const QImage &img)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return out;
}

struct IcoEntry
{
    // Edge length in pixels; the entries are square.
    int size;
    int bits;
    // The complete encoded image, either from bmpEntry or a whole PNG stream.
    QByteArray data;
};

QByteArray icoFile(const std::vector<IcoEntry> &entries)
{
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, int(entries.size()));
    // The first image follows the 6-byte header and the 16-byte directory records: with 22 entries
    // it starts at 358. Each offset then grows by the preceding sizes, so the data loop below must
    // keep the directory's order.
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const IcoEntry &e : entries) {
        // Width and height have one byte each, and 0 stands for 256.
        out.append(char(e.size >= 256 ? 0 : e.size));
        out.append(char(e.size >= 256 ? 0 : e.size));
        // The colour count also has a single byte: 16 for the 4-bit entries, and 0 when there are
        // 256 colours or more.
        out.append(char(e.bits == 4 ? 16 : 0));
        out.append('\0');
        put16(out, 1);
        put16(out, e.bits);
        put32(out, quint32(e.data.size()));
        put32(out, offset);
        offset += quint32(e.data.size());
    }
    for (const IcoEntry &e : entries)
        out += e.data;
    return out;
}

// Draws the robot anew for each entry instead of scaling one picture, so that paintRobotSide can
// adapt line width and eye to the size. The 256 pixel entries are stored as PNG, which keeps them
// far smaller than bitmaps.
QByteArray robotIconFile()
{
    std::vector<IcoEntry> entries;
    for (int bits : {4, 8})
        for (int size : {16, 24, 32, 48})
            entries.push_back({size, bits, bmpEntry(robotIcon(size), bits)});
    for (int size : {16, 20, 24, 32, 40, 48, 60, 64, 72, 80, 96, 128})
        entries.push_back({size, 32, bmpEntry(robotIcon(size), 32)});
    entries.push_back({256, 4, png4bit(robotIcon(256))});
    entries.push_back({256, 32, png32bit(robotIcon(256))});
    return icoFile(entries);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Opening for writing empties an existing file. A write that stores fewer bytes than given
    // counts as a failure, and a partial file may then remain.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writePng(const QString &path, const QImage &img)
{
    return writeFile(path, png32bit(img));
}

} // namespace

// Draws the listed pictures one after another, encodes each as PNG and writes it to the directory,
// then adds the icon file. The exit code is 0 on success, 1 if a directory or file could not be
// written, and 2 for wrong usage.
int main(int argc, char *argv[])
{
    // Has to come before the application object, which picks its platform plugin on construction.
    // The offscreen plugin lets the tool run in a build without a display; a value already set is
    // respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need a QGuiApplication, and the axis labels are text. It also removes Qt's own options
    // from argc and argv, so the count is checked after this line.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // The table holds functions, not finished images, so a picture is drawn when the loop reaches
    // it. Functions that take arguments are wrapped in lambdas to fit the common signature.
    const std::vector<std::pair<const char *, std::function<QImage()>>> pictures = {
        {"connect.png", [] { return statusDisc(QColor(0, 255, 20)); }},
        {"disconnect.png", [] { return statusDisc(QColor(255, 62, 24)); }},
        {"portopen.png", [] { return statusDisc(QColor(255, 176, 0)); }},
        {"dog1.png", robotTopView},
        {"dog2.png", robotThreeQuarter},
        {"index.png", indexMarker},
        {"play-online.png", [] { return onlineButton(false); }},
        {"pause-online.png", [] { return onlineButton(true); }},
        {"success.png", [] { return statusSquare(QColor(46, 184, 92), 't'); }},
        {"error.png", [] { return statusSquare(QColor(230, 60, 50), 'x'); }},
        {"info.png", [] { return statusSquare(QColor(40, 128, 232), 'i'); }},
        {"new.png", newIcon},
        {"open.png", openIcon},
        {"save.png", saveIcon},
        {"undo.png", [] { return turnIcon(true); }},
        {"redo.png", [] { return turnIcon(false); }},
        {"preview.png", previewIcon},
        {"download.png", downloadIcon},
        {"run.png", runIcon},
        {"stop.png", stopIcon},
    };
    bool ok = true;
    for (const auto &[name, draw] : pictures)
        ok = writePng(dir.filePath(QString::fromLatin1(name)), draw()) && ok;
    ok = writeFile(dir.filePath(QStringLiteral("icon.ico")), robotIconFile()) && ok;
    return ok ? 0 : 1;
}
