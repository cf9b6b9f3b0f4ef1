#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The physical robot the preview simulates: sizes in millimetres, masses in grams, a
// servo's speed as the seconds it takes to turn 60 degrees and its torque in kg·cm, as
// servo makers rate them. The legs have the pose preview's geometry: a straight leg points
// outwards and 30 degrees down from its hip, the hip swings it about the vertical and the
// linkage lifts it.
struct RobotModel
{
    double bodyLengthMm = 120.0; // front to back
    double bodyWidthMm = 58.0;
    double bodyHeightMm = 30.0;
    double bodyMassG = 200.0;
    // Each hip's distance from the body's centre line and from its middle crosswise.
    double hipOffsetSideMm = 36.5;
    double hipOffsetLengthMm = 43.0;
    double hipMassG = 10.0;    // the hip servo's horn and bracket that swing with the leg
    double legLengthMm = 50.0; // hip to the centre of the foot
    double legMassG = 15.0;
    double footRadiusMm = 5.0;
    double servoSecondsPer60 = 0.1;
    double servoTorqueKgCm = 1.8;
    double footFriction = 0.8;

    // The model of a small hobby-servo quadruped, as the installed file holds it.
    static RobotModel defaults() { return RobotModel(); }

    double totalMassG() const { return bodyMassG + 4.0 * (hipMassG + legMassG); }
    // The rated speed in degrees per second.
    double servoDegreesPerSecond() const { return 60.0 / servoSecondsPer60; }
};

struct RobotModelRead
{
    std::optional<RobotModel> model;
    // Why it was refused: the file's own reason, or the fields with bad values.
    QString error;
    QStringList badFields;
};

namespace RobotModelFile {

// The file's text; every field is optional and falls back to the default. A field of the
// wrong type, not finite, or out of its range refuses the whole file and is named.
RobotModelRead fromJson(const QByteArray &json);
RobotModelRead read(const QString &path);
QByteArray toJson(const RobotModel &model);

// Where the installed model file is: beside the program, in the installation's data folder
// (bin/../share/strider), or in the source folder of a build tree. Empty when none is.
QString installedPath();
// The installed model, or the built-in defaults when no file is installed.
RobotModelRead installedOrDefaults();

constexpr const char *fileName = "robot-model.json";

} // namespace RobotModelFile
