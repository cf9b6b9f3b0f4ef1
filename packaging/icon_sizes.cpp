// icon_sizes: writes the program's icon into an icon theme folder, one PNG per size,
// taken from the hand-drawn entries of resources/images/icon.ico.
//
//   icon_sizes ICON.ico THEME_DIR NAME SIZE...   writes THEME_DIR/SIZExSIZE/apps/NAME.png
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>
#include <map>

namespace {

quint16 le16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at])) | quint16(quint8(bytes[at + 1])) << 8;
}

// Image index of the deepest entry of each size, from the icon's directory: the file
// also holds 4- and 8-bit entries of the small sizes, which Qt reads as ARGB32 like
// the true-colour ones, so the image format cannot tell them apart.
std::map<int, int> deepestEntries(const QByteArray &ico)
{
    std::map<int, int> indexBySize;
    if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1)
        return indexBySize;
    const int count = le16(ico, 4);
    std::map<int, int> bitsBySize;
    for (int i = 0; i < count; ++i) {
        const int at = 6 + 16 * i;
        if (at + 16 > ico.size())
            return {};
        const int width = quint8(ico[at]) == 0 ? 256 : quint8(ico[at]);
        const int height = quint8(ico[at + 1]) == 0 ? 256 : quint8(ico[at + 1]);
        const int bits = le16(ico, at + 6);
        if (width != height)
            continue;
        const auto known = bitsBySize.find(width);
        if (known == bitsBySize.end() || bits >= known->second) {
            bitsBySize[width] = bits;
            indexBySize[width] = i;
        }
    }
    return indexBySize;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: icon_sizes ICON.ico THEME_DIR NAME SIZE...\n");
        return 2;
    }
    const QString iconPath = args.at(1);
    const QDir themeDir(args.at(2));
    const QString name = args.at(3);

    QFile file(iconPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "icon_sizes: %s: %s\n", qPrintable(iconPath), qPrintable(file.errorString()));
        return 1;
    }
    const std::map<int, int> entries = deepestEntries(file.readAll());
    file.close();
    if (entries.empty()) {
        std::fprintf(stderr, "icon_sizes: %s is not an icon file\n", qPrintable(iconPath));
        return 1;
    }

    bool ok = true;
    for (int i = 4; i < args.size(); ++i) {
        bool isNumber = false;
        const int size = args.at(i).toInt(&isNumber);
        const auto entry = entries.find(size);
        if (!isNumber || entry == entries.end()) {
            // A scaled copy would blur the small sizes, which the icon draws on its own.
            std::fprintf(stderr, "icon_sizes: %s holds no %s pixel entry\n", qPrintable(iconPath),
                         qPrintable(args.at(i)));
            ok = false;
            continue;
        }
        QImageReader reader(iconPath, "ico");
        QImage image;
        if (reader.jumpToImage(entry->second))
            image = reader.read();
        if (image.isNull() || image.size() != QSize(size, size)) {
            std::fprintf(stderr, "icon_sizes: %s: entry %d could not be read: %s\n", qPrintable(iconPath),
                         entry->second, qPrintable(reader.errorString()));
            ok = false;
            continue;
        }
        const QString sizeDir = QStringLiteral("%1x%1/apps").arg(size);
        if (!themeDir.mkpath(sizeDir)) {
            std::fprintf(stderr, "icon_sizes: cannot create %s\n", qPrintable(themeDir.filePath(sizeDir)));
            ok = false;
            continue;
        }
        QImageWriter writer(themeDir.filePath(sizeDir + QLatin1Char('/') + name + QStringLiteral(".png")), "png");
        if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
            std::fprintf(stderr, "icon_sizes: %s: %s\n", qPrintable(writer.fileName()),
                         qPrintable(writer.errorString()));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
