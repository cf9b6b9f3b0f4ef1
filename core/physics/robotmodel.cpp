/*
 * Reads and writes the robot's measurements as JSON and finds the installed file. One table ties
 * each JSON name to a member of the model and its range; checking names, reading values and
 * writing all walk it, so a member left out of the table is neither read nor written. Reading
 * gathers the bad fields before it refuses, so one attempt can name several.
 */
#include "core/physics/robotmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace {

// One row of the table: where a value stands in the JSON, which member holds it, and the range it
// may have, both ends included.
struct Field
{
    const char *group; // nullptr for a field at the top
    const char *name;
    double RobotModel::*member;
    double minimum;
    double maximum;
};

// Ranges wide enough for any table-top robot, narrow enough that the simulation stays sound.
const std::vector<Field> &fields()
{
    // Some lower bounds matter to the arithmetic elsewhere: the rated speed is 60 divided by the
    // seconds per 60 degrees, and a body of mass 0 would be static in the simulation.
    static const std::vector<Field> table{
        {"body", "length_mm", &RobotModel::bodyLengthMm, 10.0, 1000.0},
        {"body", "width_mm", &RobotModel::bodyWidthMm, 10.0, 1000.0},
        {"body", "height_mm", &RobotModel::bodyHeightMm, 2.0, 500.0},
        {"body", "mass_g", &RobotModel::bodyMassG, 10.0, 20000.0},
        {"hip", "side_offset_mm", &RobotModel::hipOffsetSideMm, 0.0, 500.0},
        {"hip", "length_offset_mm", &RobotModel::hipOffsetLengthMm, 0.0, 500.0},
        {"hip", "mass_g", &RobotModel::hipMassG, 0.5, 5000.0},
        {"leg", "length_mm", &RobotModel::legLengthMm, 10.0, 1000.0},
        {"leg", "mass_g", &RobotModel::legMassG, 0.5, 5000.0},
        {"leg", "foot_radius_mm", &RobotModel::footRadiusMm, 1.0, 100.0},
        {"servo", "seconds_per_60_degrees", &RobotModel::servoSecondsPer60, 0.01, 10.0},
        {"servo", "torque_kg_cm", &RobotModel::servoTorqueKgCm, 0.01, 500.0},
        {nullptr, "foot_friction", &RobotModel::footFriction, 0.0, 5.0},
    };
    return table;
}

QString fieldPath(const Field &field)
{
    return field.group ? QStringLiteral("%1.%2").arg(QLatin1String(field.group), QLatin1String(field.name))
                       : QString::fromLatin1(field.name);
}

bool knownGroup(const std::string &name)
{
    for (const Field &field : fields())
        if (field.group && name == field.group)
            return true;
    return false;
}

// A null group asks about the top level only, so "mass_g" is known inside "body" but not beside
// it.
bool knownField(const char *group, const std::string &name)
{
    for (const Field &field : fields()) {
        const bool sameGroup = group ? (field.group && std::string(field.group) == group) : field.group == nullptr;
        if (sameGroup && name == field.name)
            return true;
    }
    return false;
}

} // namespace

namespace RobotModelFile {

RobotModelRead fromJson(const QByteArray &json)
{
    RobotModelRead result;
    // With exceptions switched off, broken text gives a discarded value, which the next test
    // catches.
    const nlohmann::json document =
        nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        result.error = QStringLiteral("not a JSON object");
        return result;
    }
    // Starts from the defaults, which also take part in the foot check below: a file holding only
    // a foot radius of 26 is refused, since 52 exceeds the default leg of 50.
    RobotModel model;
    QStringList bad;
    // Unknown names are refused too: a misspelt field would otherwise leave its default.
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (knownGroup(it.key())) {
            if (!it.value().is_object()) {
                bad << QString::fromStdString(it.key());
                continue;
            }
            for (auto inner = it.value().begin(); inner != it.value().end(); ++inner)
                if (!knownField(it.key().c_str(), inner.key()))
                    bad << QString::fromStdString(it.key() + "." + inner.key());
        } else if (!knownField(nullptr, it.key()) && it.key() != "comment") {
            // A top-level "comment" is let through whatever its value; inside a group it counts as
            // unknown.
            bad << QString::fromStdString(it.key());
        }
    }
    for (const Field &field : fields()) {
        const nlohmann::json *value = nullptr;
        if (field.group) {
            const auto group = document.find(field.group);
            // A group that is present but not an object was already named in the loop above.
            if (group == document.end() || !group->is_object())
                continue;
            const auto found = group->find(field.name);
            if (found != group->end())
                value = &*found;
        } else {
            const auto found = document.find(field.name);
            if (found != document.end())
                value = &*found;
        }
        if (!value)
            continue;
        if (!value->is_number()) {
            bad << fieldPath(field);
            continue;
        }
        const double number = value->get<double>();
        // NaN makes both comparisons false, so it needs the test of its own.
        if (!std::isfinite(number) || number < field.minimum || number > field.maximum) {
            bad << fieldPath(field);
            continue;
        }
        // The model may be partly filled when another field is bad, but it is handed out only if
        // none is.
        model.*field.member = number;
    }
    // The foot must fit on its leg, and the legs must reach below the body.
    if (bad.isEmpty() && model.footRadiusMm * 2.0 > model.legLengthMm)
        bad << QStringLiteral("leg.foot_radius_mm");
    if (!bad.isEmpty()) {
        // An unknown "x" inside "body" and a top-level key "body.x" give the same path.
        bad.removeDuplicates();
        result.badFields = bad;
        result.error = QStringLiteral("bad values: ") + bad.join(QStringLiteral(", "));
        return result;
    }
    result.model = model;
    return result;
}

RobotModelRead read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RobotModelRead result;
        result.error = file.errorString();
        return result;
    }
    return fromJson(file.readAll());
}

QByteArray toJson(const RobotModel &model)
{
    // The ordered type keeps the table's order in the text; the plain one would sort the names.
    nlohmann::ordered_json document;
    for (const Field &field : fields()) {
        if (field.group)
            document[field.group][field.name] = model.*field.member;
        else
            document[field.name] = model.*field.member;
    }
    return QByteArray::fromStdString(document.dump(4)) + '\n';
}

QString installedPath()
{
    QStringList bases;
    // The program's folder can only be asked for once the application object exists.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        bases << appDir << appDir + QStringLiteral("/../share/strider");
    }
    bases << QStringLiteral(STRIDER_SOURCE_DIR "/models");
    for (const QString &base : bases) {
        const QString path = QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(fileName));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// Only a missing file gives the defaults. A file that is found but can't be opened or is refused
// comes back as an error without a model.
RobotModelRead installedOrDefaults()
{
    const QString path = installedPath();
    if (path.isEmpty()) {
        RobotModelRead result;
        result.model = RobotModel::defaults();
        return result;
    }
    return read(path);
}

} // namespace RobotModelFile
