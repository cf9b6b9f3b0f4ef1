#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The statements about the robot's files that the tasks type into its console, and
// strict readings of what the console prints back.
namespace RobotFiles {

struct StoredFile
{
    QString name;
    qint64 size = 0;
    bool operator==(const StoredFile &other) const { return name == other.name && size == other.size; }
};

// Lists every action group file (".rob" anywhere in its name, so that a temporary of an
// interrupted download counts too) with its size, as a list of (name, size) tuples.
QString listingStatement();
// The listing as the console prints it: "[]" or "[('1.rob', 523), ('x.rob', 0)]",
// names as str literals, sizes in decimal digits, ", " between parts. Anything else
// (a traceback, a cut reply, a stray character) gives nothing. A name whose bytes are not
// UTF-8 comes back holding U+FFFD: listed, but never a slot and never removed, since no
// statement could name it.
std::optional<QList<StoredFile>> parseListing(const QString &output);

constexpr int slotCount = 255;
// The slot a file holds: n for "<n>.rob" with n from 1 to 255 in plain digits, else 0.
int slotOfFile(const QString &name);
// A file of this program's own: a slot group ("1.rob" to "255.rob"), the online run's group
// ("runonline.rob") or the temporary of either ("<one of those>.part"). Erase all removes
// exactly these.
bool isProgramFile(const QString &name);
// The slots among the files, with their sizes.
QMap<int, qint64> slotSizes(const QList<StoredFile> &files);

QString removeStatement(const QString &name); // os.remove('<name>')
QString sizeStatement(const QString &name);   // os.stat('<name>')[6]
// Removes target if present, then renames source onto it: one statement, so that no
// pause of the link falls between the two.
QString replaceStatement(const QString &source, const QString &target);
// Removes name only while kept exists: os.remove('<name>') if '<kept>' in os.listdir() else None
QString removeWhileStatement(const QString &name, const QString &kept);

// Reading a file back: open it in binary mode, then each read statement prints the
// next piece as a bytes literal (b'' at the end).
constexpr int readPieceSize = 1024;
QString openForReadStatement(const QString &name); // fr = open('<name>','rb')
QString readStatement();                           // fr.read(1024)
QString closeReadStatement();                      // fr.close()

// What the console printed for statement: the text after the statement's echo, without
// the prompt that ends it and the line end before that. Nothing when the echo is missing.
std::optional<QString> outputOf(const QString &reply, const QString &statement);
// A size as printed: decimal digits only.
std::optional<qint64> parseSize(const QString &output);

// True when output is the console's report of a missing file (OSError ENOENT).
bool reportsMissingFile(const QString &output);

enum class Removal {
    Removed, // the console printed nothing after the removal
    Missing, // OSError ENOENT: there was no such file
    Failed,  // another error, or no echo of the statement
};
Removal removalOf(const QString &reply, const QString &statement);

// A stored group's bytes as a document: UTF-8, CR LF and then every CR turned into LF.
// Nothing when the bytes are not UTF-8.
std::optional<QString> documentOfStoredBytes(const QByteArray &bytes);

} // namespace RobotFiles
