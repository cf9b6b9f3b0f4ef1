// The embedded pictures: paths, sizes, transparency, what the panels rely on,
// and the icon container's directory.
#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRect>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Checks the pictures and the icon embedded as Qt resources, both as raw bytes and as Qt decodes
// them. The byte helpers read PNG and ICO fields at fixed offsets, while the pixel predicates sort
// decoded colours into white, a given hue or the red of the leader lines. The panel tests first
// map a rectangle from panel coordinates into picture pixels and then look for red inside it.
// initTestCase() registers the resources before a path is opened; beyond that the tests share no
// state.
QByteArray resourceBytes(const QString &path)
{
    QFile f(path);
    // A path that cannot be opened gives an empty array, which the size checks in
    // pngHasEightBitAlpha() and iconDirectory() then report.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ICO and BMP fields are little-endian whatever the machine's own order: the bytes 16 00 give 22.
// Nothing checks the range here, so the caller must know that two bytes exist at that offset.
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// The same for four bytes: 28 00 00 00 gives 40, the BMP header size that iconDirectory() expects.
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// PNG stores its numbers big-endian, so the 256-pixel icon entries need this one: 00 00 01 00
// gives 256.
quint32 be32(const QByteArray &b, int at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

// iconDirectory() also uses this to tell the PNG-encoded entries from the BMP-encoded ones.
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Passes a fully opaque, clearly coloured pixel whose hue lies within the tolerance, in degrees.
bool opaqueWithHue(QRgb px, int hue, int tolerance = 20)
{
    const QColor c = QColor::fromRgba(px);
    // Grey has no hue, and hsvHue() gives -1 for it, so weak colours are turned away before a
    // difference is taken.
    if (c.alpha() != 255 || c.hsvSaturation() < 80)
        return false;
    const int d = std::abs(c.hsvHue() - hue);
    // Hue is a circle, so the shorter way round counts. For a pixel at 355 and a wanted hue of 0,
    // d is 355 and min(355, 5) gives 5.
    return std::min(d, 360 - d) <= tolerance;
}

bool opaqueWhite(QRgb px)
{
    // Slightly tinted white passes too: each channel may go down to 236.
    return qAlpha(px) == 255 && qRed(px) > 235 && qGreen(px) > 235 && qBlue(px) > 235;
}

// Hues are in degrees as hsvHue() counts them, and red sits where the circle wraps from 359 to 0.
const int kRedHue = 0;
const int kOrangeHue = 37; // rgb(243, 152, 0)
const int kYellowHue = 46;

// The red of the leader lines and arrows, allowing for antialiased edges.
bool leaderRed(QRgb px)
{
    // The colour is rebuilt without its alpha because opaqueWithHue() insists on 255: an edge
    // pixel with alpha 220 passes here and would fail there. The narrow tolerance of 12 keeps
    // orange at 37 and yellow at 46 from counting as red.
    return qAlpha(px) > 200 && opaqueWithHue(qRgb(qRed(px), qGreen(px), qBlue(px)), kRedHue, 12);
}

bool anyPixel(const QImage &img, const QRect &area, bool (*pred)(QRgb))
{
    // Cutting the area to the picture keeps pixel() within bounds. If nothing is left, the loops
    // do not run and the answer is false.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(img.pixel(x, y)))
                return true;
    return false;
}

// A rectangle on a panel mapped onto the picture shown scaled in `label`.
QRect panelToPicture(const QRect &panel, const QRect &label, const QSize &picture)
{
    // Picture pixels per panel pixel, taken for each axis on its own. With dog1.png, 762 pixels
    // wide in a label of 421, sx is about 1.81.
    const double sx = double(picture.width()) / label.width();
    const double sy = double(picture.height()) / label.height();
    const QPointF tl((panel.left() - label.left()) * sx, (panel.top() - label.top()) * sy);
    // QRect::right() is the last column inside, not the edge beyond it, hence the + 1. A box at x
    // 530 with width 120 has right() 649, and the edge to map is 650.
    const QPointF br((panel.right() + 1 - label.left()) * sx, (panel.bottom() + 1 - label.top()) * sy);
    // toAlignedRect() rounds outwards, so pixels covered in part are included. The result may
    // reach beyond the picture, and callers cut it.
    return QRectF(tl, br).toAlignedRect();
}

} // namespace

// The class is declared in a .cpp, so its meta-object code comes in through the .moc include at
// the end; without that the test would not link.
class ImagesTest : public QObject
{
    Q_OBJECT

private slots:
    // The macro declares the resource's init function where it stands, so it cannot be used inside
    // a namespace. Resources that come from a static library may stay unregistered without it.
    void initTestCase() { Q_INIT_RESOURCE(resource); }

    void loadsAtItsSize_data();
    void loadsAtItsSize();
    void pngHasEightBitAlpha_data();
    void pngHasEightBitAlpha();
    void unknownPathLoadsNothing_data();
    void unknownPathLoadsNothing();
    void pixelContent_data();
    void pixelContent();
    void statusDiscHasLighterRim_data();
    void statusDiscHasLighterRim();
    void leaderLineEndsUnderItsServoBox_data();
    void leaderLineEndsUnderItsServoBox();
    void legAxesBesideLegBoxes_data();
    void legAxesBesideLegBoxes();
    void iconDirectory();
    void iconReadableByQt();
};

void ImagesTest::loadsAtItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // For the icon the size is that of its largest entry, looked for among several sizes, while
    // the other rows compare the whole image.
    QTest::newRow("icon") << ":/images/icon.ico" << QSize(256, 256);
    QTest::newRow("connect") << ":/images/connect.png" << QSize(150, 150);
    QTest::newRow("disconnect") << ":/images/disconnect.png" << QSize(150, 150);
    QTest::newRow("portopen") << ":/images/portopen.png" << QSize(150, 150);
    QTest::newRow("dog1") << ":/images/dog1.png" << QSize(762, 904);
    QTest::newRow("dog2") << ":/images/dog2.png" << QSize(948, 840);
    QTest::newRow("index") << ":/images/index.png" << QSize(23, 21);
    QTest::newRow("play-online") << ":/images/play-online.png" << QSize(120, 120);
    QTest::newRow("pause-online") << ":/images/pause-online.png" << QSize(120, 120);
    QTest::newRow("success") << ":/images/success.png" << QSize(100, 100);
    QTest::newRow("error") << ":/images/error.png" << QSize(100, 100);
    QTest::newRow("info") << ":/images/info.png" << QSize(100, 100);
}

void ImagesTest::loadsAtItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QVERIFY(QFile::exists(path));
    if (path.endsWith(QLatin1String(".ico"))) {
        // the icon holds many sizes; the largest is 256
        const QIcon icon(path);
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        QVERIFY(sizes.contains(size));
        // The smallest size in the container; with 256 found above, both ends of the range are
        // there.
        QVERIFY(sizes.contains(QSize(16, 16)));
        return;
    }
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    // Loaded a second time as a pixmap, whose conversion to the platform's format must keep the
    // size.
    const QPixmap pixmap(path);
    QCOMPARE(pixmap.size(), size);
}

void ImagesTest::pngHasEightBitAlpha_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : {"connect", "disconnect", "portopen", "dog1", "dog2", "index", "play-online",
                             "pause-online", "success", "error", "info"})
        QTest::newRow(name) << QStringLiteral(":/images/%1.png").arg(QLatin1String(name));
}

void ImagesTest::pngHasEightBitAlpha()
{
    QFETCH(QString, path);
    const QByteArray bytes = resourceBytes(path);
    // The signature's 8 bytes and the IHDR chunk's 25 (4 length, 4 type, 13 data, 4 checksum) make
    // 33, so the indexes below are in range and something follows the header.
    QVERIFY(bytes.size() > 33);
    QCOMPARE(bytes.left(8), kPngSignature);
    // IHDR has to be the first chunk. Its type stands at 12, which puts the width at 16, the
    // height at 20, the bit depth at 24 and the colour type at 25.
    QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(quint8(bytes[24])), 8); // bits per channel
    QCOMPARE(int(quint8(bytes[25])), 6); // RGBA
    QVERIFY(QImage(path).hasAlphaChannel());
}

void ImagesTest::unknownPathLoadsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("other name") << ":/images/nothing.png";
    QTest::newRow("neighbour of a real one") << ":/images/dog3.png";
    // Resource paths are case-sensitive on every platform, so this misses even where the file
    // system would find connect.png.
    QTest::newRow("case differs") << ":/images/Connect.png";
    QTest::newRow("collection file") << ":/images/resource.qrc";
    QTest::newRow("outside the prefix") << ":/connect.png";
}

void ImagesTest::unknownPathLoadsNothing()
{
    QFETCH(QString, path);
    QVERIFY(!QFile::exists(path));
    // A missing file raises no error: the result is a null image, which would simply show nothing
    // on a panel.
    QVERIFY(QImage(path).isNull());
    QVERIFY(QPixmap(path).isNull());
}

// What each picture shows, sampled at telling pixels.
void ImagesTest::pixelContent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("expect"); // "clear", "white", or a hue in degrees

    auto row = [](const char *tag, const char *name, QPoint at, const QString &expect) {
        QTest::newRow(tag) << QStringLiteral(":/images/%1").arg(QLatin1String(name)) << at << expect;
    };
    const QString clear = QStringLiteral("clear"), white = QStringLiteral("white");
    row("connect corner", "connect.png", {0, 0}, clear);
    row("connect outside disc", "connect.png", {149, 149}, clear);
    // The expected hue is worked out from a colour, not typed in: (0, 255, 20) lies between 124
    // and 125 degrees, and the test allows 20 either way.
    row("connect body green", "connect.png", {75, 110}, QString::number(QColor(0, 255, 20).hsvHue()));
    row("disconnect corner", "disconnect.png", {0, 149}, clear);
    row("disconnect body red-orange", "disconnect.png", {75, 110}, QString::number(QColor(255, 62, 24).hsvHue()));
    row("port open corner", "portopen.png", {149, 0}, clear);
    row("port open body amber", "portopen.png", {75, 110}, QString::number(QColor(255, 176, 0).hsvHue()));
    row("play corner", "play-online.png", {0, 0}, clear);
    row("play disc", "play-online.png", {20, 60}, QString::number(kOrangeHue));
    // The triangle is a hole through which the background shows, whereas the pause square below is
    // painted white.
    row("play triangle cut out", "play-online.png", {60, 60}, clear);
    row("play triangle near tip", "play-online.png", {80, 60}, clear);
    row("pause corner", "pause-online.png", {119, 0}, clear);
    row("pause disc", "pause-online.png", {20, 60}, QString::number(kOrangeHue));
    row("pause white square", "pause-online.png", {60, 60}, white);
    row("pause square corner", "pause-online.png", {42, 42}, white);
    row("success green", "success.png", {50, 10}, QString::number(QColor(46, 184, 92).hsvHue()));
    row("success tick", "success.png", {43, 69}, white);
    row("error red", "error.png", {50, 10}, QString::number(kRedHue));
    row("error cross", "error.png", {50, 50}, white);
    row("info blue", "info.png", {15, 50}, QString::number(QColor(40, 128, 232).hsvHue()));
    row("info dot", "info.png", {50, 26}, white);
    row("info stem", "info.png", {50, 70}, white);
    row("index corner", "index.png", {0, 0}, clear);
    row("index right of tip", "index.png", {21, 10}, clear);
    row("dog1 corner", "dog1.png", {761, 903}, clear);
    row("dog1 top corner", "dog1.png", {0, 0}, clear);
    row("dog1 body", "dog1.png", {381, 450}, QString::number(kYellowHue));
    row("dog2 corner", "dog2.png", {0, 0}, clear);
    row("dog2 far corner", "dog2.png", {947, 839}, clear);
}

void ImagesTest::pixelContent()
{
    QFETCH(QString, path);
    QFETCH(QPoint, at);
    QFETCH(QString, expect);
    // ARGB32 is not premultiplied, so whatever format the decoder chose, the channels can be
    // judged as they stand.
    const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // A point outside the picture has no pixel to judge, so such a row must fail here.
    QVERIFY(img.rect().contains(at));
    const QRgb px = img.pixel(at);
    const QByteArray seen = QColor::fromRgba(px).name(QColor::HexArgb).toLatin1();
    // What is neither "clear" nor "white" has to be a number of degrees; toInt() turns other words
    // into 0, which is the hue of red.
    if (expect == QLatin1String("clear"))
        QVERIFY2(qAlpha(px) == 0, seen);
    else if (expect == QLatin1String("white"))
        QVERIFY2(opaqueWhite(px), seen);
    else
        QVERIFY2(opaqueWithHue(px, expect.toInt()), seen);
}

void ImagesTest::statusDiscHasLighterRim_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("connect") << ":/images/connect.png";
    QTest::newRow("disconnect") << ":/images/disconnect.png";
    QTest::newRow("portopen") << ":/images/portopen.png";
}

void ImagesTest::statusDiscHasLighterRim()
{
    QFETCH(QString, path);
    const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // One pixel low in the disc stands for the body. The four rim points each lie 6 pixels in from
    // the outermost row or column of the 150-pixel picture.
    const QColor body = QColor::fromRgba(img.pixel(75, 120));
    for (const QPoint rim : {QPoint(75, 6), QPoint(6, 75), QPoint(143, 75), QPoint(75, 143)}) {
        const QColor c = QColor::fromRgba(img.pixel(rim));
        QCOMPARE(c.alpha(), 255);
        // The rim must be lighter by more than 20 on a scale of 0 to 255: over a body at 120, a
        // rim at 140 fails and one at 141 passes.
        QVERIFY2(c.lightness() > body.lightness() + 20,
                 qPrintable(QStringLiteral("rim %1, body %2").arg(c.name(), body.name())));
    }
}

// On the servo panel the picture fills label_29 at (125, 105, 421, 500); each
// servo box (120 x 110) must cover the outer end of its servo's leader line.
void ImagesTest::leaderLineEndsUnderItsServoBox_data()
{
    QTest::addColumn<int>("servo");
    QTest::addColumn<QPoint>("box");
    // The point is the box's top left corner on the panel. Servos 1 to 4 stand right of the
    // label's centre at x 335, servos 5 to 8 left of it.
    QTest::newRow("servo 1") << 1 << QPoint(530, 495);
    QTest::newRow("servo 2") << 2 << QPoint(495, 350);
    QTest::newRow("servo 3") << 3 << QPoint(530, 170);
    QTest::newRow("servo 4") << 4 << QPoint(495, 30);
    QTest::newRow("servo 5") << 5 << QPoint(15, 495);
    QTest::newRow("servo 6") << 6 << QPoint(45, 350);
    QTest::newRow("servo 7") << 7 << QPoint(15, 170);
    QTest::newRow("servo 8") << 8 << QPoint(45, 30);
}

void ImagesTest::leaderLineEndsUnderItsServoBox()
{
    QFETCH(int, servo);
    QFETCH(QPoint, box);
    const QImage img = QImage(QStringLiteral(":/images/dog1.png")).convertToFormat(QImage::Format_ARGB32);
    const QRect label(125, 105, 421, 500);
    // For servo 5 the box spans panel x 15 to 135, which maps to about -199 to 18.1; cutting to
    // the picture leaves its first 19 columns.
    const QRect under = panelToPicture(QRect(box, QSize(120, 110)), label, img.size()).intersected(img.rect());
    QVERIFY(!under.isEmpty());
    // the line reaches the picture's edge inside the box's vertical span
    const bool leftSide = box.x() < label.center().x();
    // On the right the strip is the last three columns, 759 to 761. Three instead of one allow for
    // a line whose end is blurred at the edge.
    const QRect edgeStrip(leftSide ? 0 : img.width() - 3, under.top(), 3, under.height());
    // If the box did not cover the full width of the strip, red found there would not prove that
    // the line's end is hidden.
    QVERIFY(under.contains(edgeStrip));
    QVERIFY2(anyPixel(img, edgeStrip, leaderRed), qPrintable(QStringLiteral("servo %1").arg(servo)));
    // and is the only line ending under this box, one of four on its side:
    // count the runs of rows that hold red at the edge
    auto bands = [&](int top, int bottom) {
        int runs = 0;
        bool inRun = false;
        for (int y = top; y <= bottom; ++y) {
            const bool red = anyPixel(img, QRect(edgeStrip.x(), y, 3, 1), leaderRed);
            // A row adds to the count only when the row before it held no red, so rows of red,
            // red, clear, red give 2.
            runs += red && !inRun ? 1 : 0;
            inRun = red;
        }
        return runs;
    };
    QCOMPARE(bands(under.top(), under.bottom()), 1);
    // The four boxes of a side do not overlap and each must hold one run, so a total of four
    // leaves no line that ends beside the boxes.
    QCOMPARE(bands(0, img.height() - 1), 4);
}

// On the coordinate panel the picture fills label_28 at (95, 105, 450, 400);
// each leg's group of boxes stands beside that leg's axis arrows.
void ImagesTest::legAxesBesideLegBoxes_data()
{
    QTest::addColumn<QRect>("group");
    // A QRect made from two corners includes both, so (90, 100) to (151, 186) is 62 wide and 87
    // high.
    QTest::newRow("front right") << QRect(QPoint(90, 100), QPoint(151, 186));
    QTest::newRow("front left") << QRect(QPoint(185, 520), QPoint(246, 606));
    QTest::newRow("back right") << QRect(QPoint(400, 80), QPoint(461, 166));
    QTest::newRow("back left") << QRect(QPoint(510, 435), QPoint(571, 521));
}

void ImagesTest::legAxesBesideLegBoxes()
{
    QFETCH(QRect, group);
    const QImage img = QImage(QStringLiteral(":/images/dog2.png")).convertToFormat(QImage::Format_ARGB32);
    const QRect label(95, 105, 450, 400);
    // arrows within 40 panel pixels of the group
    const QRect near = panelToPicture(group.adjusted(-40, -40, 40, 40), label, img.size());
    QVERIFY(anyPixel(img, near, leaderRed));
    // and the boxes themselves cover little of the arrows: no red at the
    // group's centre
    const QRect centre = panelToPicture(QRect(group.center() - QPoint(8, 8), QSize(16, 16)), label, img.size());
    // A centre beyond the picture holds no pixels and so passes. That is the case for the front
    // left group, whose centre is at panel y 563 while the label ends at 504.
    QVERIFY(!anyPixel(img, centre, leaderRed));
}

void ImagesTest::iconDirectory()
{
    const QByteArray ico = resourceBytes(QStringLiteral(":/images/icon.ico"));
    // The file opens with three 16-bit fields in six bytes: a reserved zero, the type and the
    // number of entries.
    QVERIFY(ico.size() > 6);
    QCOMPARE(le16(ico, 0), quint16(0));
    QCOMPARE(le16(ico, 2), quint16(1)); // icon, not cursor
    const int count = le16(ico, 4);
    QCOMPARE(count, 22);
    // The directory takes 16 bytes for each entry, here 6 + 16 * 22 = 358 with the header. Once
    // that much is present, the loop can index the entries without further checks.
    QVERIFY(ico.size() >= 6 + 16 * count);

    std::vector<std::pair<int, int>> found; // (size, bits)
    for (int i = 0; i < count; ++i) {
        const int e = 6 + 16 * i;
        // Width and height have one byte each, which cannot hold 256, so that size is written as
        // 0.
        const int size = quint8(ico[e]) == 0 ? 256 : quint8(ico[e]);
        QCOMPARE(quint8(ico[e + 1]) == 0 ? 256 : int(quint8(ico[e + 1])), size);
        const int bits = le16(ico, e + 6);
        QCOMPARE(le16(ico, e + 4), quint16(1)); // planes
        // The palette count is one byte as well. It is 0 for true colour and also for 256 colours,
        // so the 4-bit entries alone show a number.
        QCOMPARE(int(quint8(ico[e + 2])), bits == 4 ? 16 : 0);
        const quint32 length = le32(ico, e + 8), offset = le32(ico, e + 12);
        QVERIFY(offset >= quint32(6 + 16 * count));
        // Widened to 64 bits, because the sum of two 32-bit values could wrap round and look small
        // enough.
        QVERIFY(quint64(offset) + length <= quint64(ico.size()));
        const QByteArray data = ico.mid(int(offset), int(length));
        found.emplace_back(size, bits);

        if (size == 256) {
            // The largest size is a complete PNG file inside the icon, so the offsets are those
            // used in pngHasEightBitAlpha().
            QCOMPARE(data.left(8), kPngSignature);
            QCOMPARE(be32(data, 16), quint32(256));
            QCOMPARE(be32(data, 20), quint32(256));
            QCOMPARE(int(quint8(data[24])), bits == 4 ? 4 : 8); // bit depth
            QCOMPARE(int(quint8(data[25])), bits == 4 ? 3 : 6); // palette or RGBA
            continue;
        }
        // BMP-encoded: header, palette, colour rows, AND mask rows
        QVERIFY(data.left(8) != kPngSignature);
        QCOMPARE(le32(data, 0), quint32(40));
        QCOMPARE(int(le32(data, 4)), size);
        // The height field counts the colour rows and the mask rows together, so a 16-pixel image
        // says 32.
        QCOMPARE(int(le32(data, 8)), 2 * size);
        QCOMPARE(le16(data, 12), quint16(1));
        QCOMPARE(int(le16(data, 14)), bits);
        QCOMPARE(le32(data, 16), quint32(0)); // uncompressed
        // A palette entry takes four bytes: 4 * 16 = 64 at 4 bits, and none at 32 bits, where
        // pixels hold their colour themselves.
        const int palette = bits <= 8 ? 4 * (1 << bits) : 0;
        // Rows are padded to whole units of 4 bytes. At size 16 and 4 bits, a colour row is (95 /
        // 32) * 4 = 8 bytes and a mask row (47 / 32) * 4 = 4, so the entry is 40 + 64 + 128 + 64 =
        // 296 bytes.
        const int colourRow = ((size * bits + 31) / 32) * 4;
        const int maskRow = ((size + 31) / 32) * 4;
        QCOMPARE(int(length), 40 + palette + size * colourRow + size * maskRow);
    }

    std::vector<std::pair<int, int>> expected;
    // Two depths in four sizes, twelve sizes at 32 bits and two entries of 256 make up the 22.
    for (int bits : {4, 8})
        for (int size : {16, 24, 32, 48})
            expected.emplace_back(size, bits);
    for (int size : {16, 20, 24, 32, 40, 48, 60, 64, 72, 80, 96, 128})
        expected.emplace_back(size, 32);
    expected.emplace_back(256, 4);
    expected.emplace_back(256, 32);
    // Sorting makes the order in the directory irrelevant, while comparing vectors still catches a
    // duplicate that a set would hide.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QVERIFY(found == expected);
}

void ImagesTest::iconReadableByQt()
{
    QImageReader reader(QStringLiteral(":/images/icon.ico"), "ico");
    QVERIFY(reader.canRead());
    QCOMPARE(reader.imageCount(), 22);
    const QByteArray ico = resourceBytes(QStringLiteral(":/images/icon.ico"));
    for (int i = 0; i < 22; ++i) {
        // Image i of the reader is compared with directory entry i from the raw bytes, so both
        // have to follow the same order.
        QVERIFY(reader.jumpToImage(i));
        const QImage img = reader.read().convertToFormat(QImage::Format_ARGB32);
        // Converting a null image gives a null image, so a failed read still shows up here.
        QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
        const int size = quint8(ico[6 + 16 * i]) == 0 ? 256 : quint8(ico[6 + 16 * i]);
        QCOMPARE(img.size(), QSize(size, size));
        // orange lines on a transparent ground
        QCOMPARE(qAlpha(img.pixel(0, size - 1)), 0);
        QCOMPARE(qAlpha(img.pixel(size - 1, 0)), 0);
        int orange = 0, clear = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb px = img.pixel(x, y);
                orange += opaqueWithHue(px, kOrangeHue, 12) ? 1 : 0;
                clear += qAlpha(px) == 0 ? 1 : 0;
            }
        // Whole-number limits that grow with the area: a 16 x 16 image needs more than 256 / 20 =
        // 12 orange pixels and more than 256 / 3 = 85 clear ones.
        QVERIFY2(orange > size * size / 20, qPrintable(QString::number(orange)));
        QVERIFY2(clear > size * size / 3, qPrintable(QStringLiteral("%1 px, %2 clear").arg(size).arg(clear)));
    }
}

// QPixmap and QIcon need a GUI application object, which this macro creates before it runs the
// slots.
QTEST_MAIN(ImagesTest)
#include "tst_images.moc"
