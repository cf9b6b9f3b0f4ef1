/*
 * Keeps calibrations in one JSON object with two maps: "robots" from a name to nine numbers, and
 * "ports" from a port to a name. Nothing is cached: each lookup reads the file again, and a save
 * reads it, changes its entries and writes the whole back. Finding the calibration for a port
 * therefore takes two steps, robotOnPort() and then offsetsOf().
 */
#include "window/drive/calibrationstore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A file that cannot be opened or parsed gives an empty object, so lookups simply find nothing.
QJsonObject readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

CalibrationStore::CalibrationStore(const QString &folder) : m_folder(folder) {}

QString CalibrationStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString CalibrationStore::fileName() const
{
    return QDir(m_folder).filePath(QStringLiteral("calibrations.json"));
}

bool CalibrationStore::save(const QString &robotName, const QString &port, const QList<int> &offsets)
{
    // mkpath() also succeeds when the folder already exists.
    if (robotName.trimmed().isEmpty() || offsets.size() != 9 || !QDir().mkpath(m_folder))
        return false;
    QJsonObject all = readAll(fileName());
    QJsonObject robots = all.value(QStringLiteral("robots")).toObject();
    QJsonArray values;
    for (int v : offsets)
        values.append(v);
    // The trimmed name is the key, and offsetsOf() trims as well, so " Rex " and "Rex" are one
    // robot. An existing entry is replaced.
    robots.insert(robotName.trimmed(), values);
    all.insert(QStringLiteral("robots"), robots);
    if (!port.isEmpty()) {
        QJsonObject ports = all.value(QStringLiteral("ports")).toObject();
        ports.insert(port, robotName.trimmed());
        all.insert(QStringLiteral("ports"), ports);
    }
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a failed
    // write leaves the earlier copies intact.
    QSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(all).toJson());
    return file.commit();
}

std::optional<QList<int>> CalibrationStore::offsetsOf(const QString &robotName) const
{
    const QJsonArray values =
        readAll(fileName()).value(QStringLiteral("robots")).toObject().value(robotName.trimmed()).toArray();
    // An unknown robot yields an empty array and ends here too.
    if (values.size() != 9)
        return std::nullopt;
    QList<int> offsets;
    for (const QJsonValue &v : values) {
        if (!v.isDouble())
            return std::nullopt;
        offsets << v.toInt();
    }
    return offsets;
}

QString CalibrationStore::robotOnPort(const QString &port) const
{
    return readAll(fileName()).value(QStringLiteral("ports")).toObject().value(port).toString();
}
