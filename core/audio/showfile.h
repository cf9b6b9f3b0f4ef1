#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The music of a group, kept beside it in NAME.rob.show so that the .rob stays exactly what
// the robot reads:
//   {"audio": "music/song.mp3", "offsetMs": 0, "tempo": 120.0, "firstBeat": 0.5,
//    "tempoByHand": false, "beats": [0.5, 1.0, ...]}
// The audio path is relative to the group's folder, so moving the folder keeps the link.
struct ShowLink
{
    QString audio;             // as stored: relative to the group's folder (or absolute elsewhere)
    std::int64_t offsetMs = 0; // the sound's start on the group's time axis
    double tempo = 0;          // beats per minute
    double firstBeat = 0;      // seconds into the sound
    bool tempoByHand = false;  // the beats follow tempo and first beat, not the analysis
    std::vector<double> beats; // seconds into the sound, ascending

    bool operator==(const ShowLink &other) const
    {
        return audio == other.audio && offsetMs == other.offsetMs && tempo == other.tempo &&
               firstBeat == other.firstBeat && tempoByHand == other.tempoByHand && beats == other.beats;
    }
};

namespace ShowFile {

// "/x/walk.rob" -> "/x/walk.rob.show".
QString pathFor(const QString &groupPath);

// How the group at groupPath refers to the audio file at audioPath: relative to the
// group's folder; absolute where no relative path exists (another drive).
QString storedAudioPath(const QString &groupPath, const QString &audioPath);
// The audio file a stored path names, for the group at groupPath.
QString resolveAudioPath(const QString &groupPath, const QString &stored);

QByteArray write(const ShowLink &link);

struct ReadResult
{
    bool ok = false;
    QString error; // what is wrong with the text, when not ok
    ShowLink link;
};
// Beats that are not numbers, negative or out of order are dropped; an offset beyond a day
// either way is refused, as is a text that is no such object.
ReadResult read(const QByteArray &text);

} // namespace ShowFile
