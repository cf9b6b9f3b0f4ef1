#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "core/console/rawprograms.h"

// A download as few raw REPL programs as the console can take: the group as one deflate
// stream (a few for a group too large for the robot's memory), in base64 pieces that one
// function, defined by the first program, collects and inflates into the temporary file;
// the first program also asks whether the slot already holds the group, the last checks
// the temporary file's digest and renames it onto the slot.
namespace StreamPrograms {

// What the console offers, as the probe found it.
struct Console
{
    RawPrograms::Abilities abilities;
    int windowBits = 0;       // the largest inflate window deflate.DeflateIO takes (log2), 0: none
    bool compressing = false; // deflate.DeflateIO writes (compresses) too
    bool operator==(const Console &other) const;
};

// The probe's lines, for the body of a program: "abilities:" and five letters or '-' (as
// RawPrograms::probe()), "window:N" and "compress:y" or "compress:n".
QString probeLines();

// The probe as a program of its own, and its reading (nothing when it printed otherwise).
QByteArray probe();
std::optional<Console> parseProbe(const QByteArray &output);

// How the group travels.
enum class Packing {
    Plain,   // bytes literals, written as they come
    Deflate, // one zlib stream per piece of the group, inflated by deflate.DeflateIO
    Zlib,    // zlib streams of at most zlibSegment stored bytes, by zlib.decompress
};

// Base64 characters in one program at most: the program's text and the pieces collected so
// far are in the robot's memory at once.
constexpr int programLimit = 12288;
// The compressed bytes of one stream at most (held in the robot's memory until inflated).
constexpr int streamLimit = 24576;
// The most piece text that rides with the slot's question in one program.
constexpr int questionCompanion = 3072;
// zlib.decompress makes the whole output at once: at most this many stored bytes a stream.
constexpr int zlibSegment = 8192;

struct Job
{
    QString part;
    QString target;
    QByteArray bytes;
    bool compress = true;
    // Ask first whether the slot holds exactly these bytes (by digest): then nothing is sent.
    bool checkSlot = true;
    // The console's abilities; nothing: the first program probes them and carries no part
    // of the group (what it may carry depends on them).
    std::optional<Console> console;
};

struct Plan
{
    QList<QByteArray> programs;
    QList<qint64> carried; // stored bytes each program completes, for progress
    Packing packing = Packing::Plain;
    bool probes = false;     // the first program prints the probe's lines
    bool checksSlot = false; // the first program may print "same" and end the transfer
    RawPrograms::Check check;
    qint64 streamBytes = 0; // compressed bytes sent (Plain: the stored bytes)
    int streams = 0;
    // One line for the trace: the packing, the programs, the bytes.
    QString summary() const;
};

// The programs for the job. With job.console unknown the plan holds one program only (the
// probe, and the slot's question when asked): plan again with what it found.
Plan plan(const Job &job);

// What a program of the plan printed.
struct Reply
{
    std::optional<Console> console;                // the probe's finding
    bool same = false;                             // the slot holds the group: nothing more was done
    std::optional<RawPrograms::Replaced> replaced; // the last program's check and rename
};
// Nothing when the output is not what program index of the plan prints.
std::optional<Reply> parseReply(const Plan &plan, int index, const QByteArray &output);

// Whether the last program's output got as far as its check (a digest or size line): an
// error before that renamed nothing.
bool reachedCheck(const QByteArray &output);

// Removes the temporary file and the transfer's global names.
QByteArray discard(const QString &part);

} // namespace StreamPrograms
