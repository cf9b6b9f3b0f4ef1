/*
 * Turns the link between a group and its music into JSON text and back, and converts audio paths
 * between their stored and absolute forms. It works on strings and bytes only; opening and saving
 * files is left to the caller. Reading stops with an error when the audio path or offset is
 * unusable, while a bad tempo, first beat or beat list entry is replaced or dropped.
 */
#include "core/audio/showfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// 86,400,000 ms, the largest offset that read accepts in either direction.
constexpr double dayMs = 24.0 * 3600 * 1000;

// To 1/scale: a tenth of a millisecond for times, a thousandth for the tempo.
double roundTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

} // namespace

namespace ShowFile {

QString pathFor(const QString &groupPath)
{
    return groupPath + QStringLiteral(".show");
}

QString storedAudioPath(const QString &groupPath, const QString &audioPath)
{
    const QDir folder = QFileInfo(groupPath).absoluteDir();
    const QString absolute = QFileInfo(audioPath).absoluteFilePath();
    const QString relative = folder.relativeFilePath(absolute);
    // A path that cannot be relative (another drive) comes back absolute.
    return QDir::isRelativePath(relative) ? relative : absolute;
}

QString resolveAudioPath(const QString &groupPath, const QString &stored)
{
    // An empty path stays empty; otherwise it would resolve to the group's folder itself.
    if (stored.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(stored))
        return QDir::cleanPath(stored);
    // cleanPath folds away the ".." parts that a relative path to a neighbouring folder contains.
    return QDir::cleanPath(QFileInfo(groupPath).absoluteDir().absoluteFilePath(stored));
}

QByteArray write(const ShowLink &link)
{
    QJsonObject object;
    // Always with forward slashes, so a group moved to another system keeps its link.
    object.insert(QStringLiteral("audio"), QDir::fromNativeSeparators(link.audio));
    object.insert(QStringLiteral("offsetMs"), qint64(link.offsetMs));
    object.insert(QStringLiteral("tempo"), roundTo(link.tempo, 1000));
    object.insert(QStringLiteral("firstBeat"), roundTo(link.firstBeat, 10000));
    object.insert(QStringLiteral("tempoByHand"), link.tempoByHand);
    QJsonArray beats;
    // Beats that round to the same tenth of a millisecond come back as one, because read keeps
    // only beats later than the one before.
    for (double beat : link.beats)
        beats.append(roundTo(beat, 10000));
    object.insert(QStringLiteral("beats"), beats);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

ReadResult read(const QByteArray &text)
{
    ReadResult result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Text that fails to parse gives a null document, and parseError then says why.
    if (document.isNull()) {
        result.error = parseError.errorString();
        return result;
    }
    if (!document.isObject()) {
        result.error = QStringLiteral("not a JSON object");
        return result;
    }
    const QJsonObject object = document.object();
    const QJsonValue audio = object.value(QStringLiteral("audio"));
    if (!audio.isString() || audio.toString().isEmpty()) {
        result.error = QStringLiteral("no \"audio\" path");
        return result;
    }
    result.link.audio = audio.toString();
    // A missing or non-numeric offset counts as 0 and is accepted; only a number out of range is
    // refused. The check comes before llround, whose result is unspecified for values that do not
    // fit.
    const double offset = object.value(QStringLiteral("offsetMs")).toDouble(0);
    if (!std::isfinite(offset) || std::abs(offset) > dayMs) {
        result.error = QStringLiteral("an \"offsetMs\" out of range");
        return result;
    }
    result.link.offsetMs = std::int64_t(std::llround(offset));
    const double tempo = object.value(QStringLiteral("tempo")).toDouble(0);
    // An unusable tempo becomes 0 instead of failing the whole read, so the link to the audio
    // survives.
    result.link.tempo = std::isfinite(tempo) && tempo > 0 && tempo < 1000 ? tempo : 0;
    const double firstBeat = object.value(QStringLiteral("firstBeat")).toDouble(0);
    result.link.firstBeat = std::isfinite(firstBeat) && firstBeat >= 0 ? firstBeat : 0;
    result.link.tempoByHand = object.value(QStringLiteral("tempoByHand")).toBool(false);
    // Starts below zero so that a beat at exactly 0 passes the test against last.
    double last = -1;
    for (const QJsonValue &value : object.value(QStringLiteral("beats")).toArray()) {
        const double beat = value.toDouble(-1);
        // Comparing with the last beat kept makes the result strictly ascending: 0.5, 0.4, 0.5,
        // 1.0 yields 0.5 and 1.0.
        if (value.isDouble() && std::isfinite(beat) && beat >= 0 && beat > last) {
            result.link.beats.push_back(beat);
            last = beat;
        }
    }
    result.ok = true;
    return result;
}

} // namespace ShowFile
