#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The programs a transfer runs in the console's raw REPL, and strict readings of what they
// print. Each program keeps its names inside one function that it removes again, so the
// console's globals stay as the user left them. File names go in as Python literals,
// whatever characters they hold. Every program is printable ASCII and line ends: nothing in
// it is a control byte of the raw REPL.
namespace RawPrograms {

// What the console offers for a transfer.
struct Abilities
{
    bool deflate = false;  // deflate.DeflateIO (MicroPython 1.21 and later)
    bool zlib = false;     // zlib.decompress (older firmware)
    bool binascii = false; // binascii.a2b_base64
    bool hashlib = false;  // hashlib.sha256
    bool io = false;       // io.BytesIO
    bool operator==(const Abilities &other) const;
};
QByteArray probe();
// A program of body (the lines of one function, each indented by one space): the function
// runs and is gone again; last: __file__ goes too (the last program of a transfer).
QByteArray program(const QString &body, bool last = false);
// The probe's output: "abilities:" and one letter or '-' for each of the five, in order.
std::optional<Abilities> parseProbe(const QByteArray &output);

// How a block travels: as a bytes literal of the stored bytes, or zlib-compressed and in
// base64, inflated on the robot by deflate.DeflateIO in small pieces or by zlib.decompress.
enum class Packing { Plain, Deflate, Zlib };
// The packing for a console: compressed where it can inflate and decode base64.
Packing packingFor(const Abilities &abilities, bool compress);

// Document bytes per program: the program and its literal are in the robot's memory at
// once, so each block is a program of its own.
constexpr int blockSize = 4096;
// The bytes cut into blocks of at most blockSize, in order; one empty block for no bytes,
// so that even an empty group creates its file.
QList<QByteArray> blocks(const QByteArray &bytes);
// The block as a zlib stream whose header names the smallest window that holds the block
// (so that the robot's inflater keeps no more than that), from qCompress.
QByteArray zlibStream(const QByteArray &block);
// Writes the block to part: the first block creates (or empties) it, the others append.
QByteArray writeBlock(const QString &part, const QByteArray &block, bool first, Packing packing);

// What the robot checks of the written temporary file before it replaces the slot's file:
// its SHA-256 where hashlib exists, else its size.
struct Check
{
    bool byHash = false;
    QByteArray sha256; // byHash: the digest of the document's bytes
    qint64 size = 0;
};
Check checkOf(const QByteArray &bytes, bool byHash);
// Reads part in pieces and prints its digest ("sha256 b'...'") or size ("size N"); when
// that is what check holds, removes target (if present), renames part onto it and prints
// "stored"; otherwise removes part.
QByteArray replace(const QString &part, const QString &target, const Check &check);
struct Replaced
{
    bool matched = false; // the robot's digest or size is the document's
    bool stored = false;  // the rename has been done
};
// Nothing when the output is not the program's.
std::optional<Replaced> parseReplace(const QByteArray &output, const Check &check);
// Removes part if it is there.
QByteArray discard(const QString &part);

// Prints "missing" when there is no such file; else "size N", the file in pieces of
// readPieceSize as bytes literals, one a line, and (byHash) "sha256 b'...'" of what it read.
constexpr int readPieceSize = 1024;
QByteArray fetch(const QString &name, bool byHash);
// The same, the robot compressing: "missing", or "size N", the file as one zlib stream
// (deflate.DeflateIO writing, a window of 2^compressWindowBits) in base64 pieces, each a
// line "z b'...'", and (byHash) the digest of the file's bytes.
constexpr int compressWindowBits = 10;
QByteArray fetchCompressed(const QString &name, bool byHash);

// The output of fetch(), read as it comes.
class FetchReading
{
public:
    enum class State { Reading, Missing, Done, Broken };
    explicit FetchReading(bool byHash) : m_byHash(byHash) {}
    // More of the output. Broken as soon as a line is not what the program prints.
    State take(const QByteArray &output);
    // The output is complete: Done only when the bytes are as many as the size said and,
    // by hash, their digest is the robot's.
    State finish();
    State state() const { return m_state; }
    std::optional<qint64> size() const { return m_size; }
    const QByteArray &bytes() const { return m_bytes; }

private:
    State line(const QByteArray &text);

    bool m_byHash;
    State m_state = State::Reading;
    QByteArray m_pending;
    std::optional<qint64> m_size;
    QByteArray m_bytes;
    QByteArray m_packed; // the compressed stream, as it comes
    std::optional<QByteArray> m_digest;
};

} // namespace RawPrograms
