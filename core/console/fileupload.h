#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text side of writing a document into a file on the robot console: the document
// goes in pieces, each typed as one "fp.write(b'...')" statement.
namespace FileUpload {

constexpr int chunkSize = 128;

// The document cut into pieces of at most chunkSize characters, in order.
QStringList chunks(const QString &document);
// The bytes of one piece as they must land in the robot file: CR LF and then every
// remaining LF become a single CR, encoded as UTF-8.
QByteArray chunkBytes(const QString &chunk);
// The bytes as a Python bytes literal, b'...' (or b"..." when only single quotes occur),
// printable ASCII as itself and everything else escaped, so no raw line end is typed.
QString bytesLiteral(const QByteArray &bytes);

// The bytes the document lands in on the robot: the bytes of all its pieces, in order.
// Every way of transferring stores exactly these.
QByteArray storedBytes(const QString &document);
// How many bytes the document lands in on the robot.
qint64 byteCount(const QString &document);
// The file a download writes before it replaces fileName: its name still holds ".rob",
// so that erasing every group also clears one left by a download that was cut off.
QString partName(const QString &fileName);

// fp = open('<name>','w'), the name as a Python string literal whatever characters it holds.
QString openStatement(const QString &fileName);
QString writeStatement(const QString &chunk); // fp.write(<literal of the piece>)
QString closeStatement();                     // fp.close()

} // namespace FileUpload
