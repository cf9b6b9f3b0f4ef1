/*
 * Plays one action document on the physical model of the robot and prints the outcome as words or
 * as JSON. run() settles the arguments, then the robot model, then the frames, and each of these
 * steps can end the command with usageError before anything is simulated. The same report feeds
 * both output forms, and its verdict also becomes the exit status.
 */
#include "cli/cli_simulate.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "cli/cli_document.h"
#include "cli/cli_options.h"
#include "cli/cli_text.h"
#include "core/physics/reportwords.h"
#include "core/physics/robotmodel.h"
#include "core/physics/walksimulation.h"

namespace CliSimulate {

namespace {

double rounded(double value)
{
    const double r = std::round(value * 100.0) / 100.0;
    // A small negative such as -0.001 rounds to -0.0; that compares equal to 0.0 and is replaced
    // by it, so the JSON shows no negative zero.
    return r == 0.0 ? 0.0 : r;
}

QString reportJson(const Physics::Report &report)
{
    // ordered_json keeps the keys in the order they are added here; the plain json type would sort
    // them by name.
    nlohmann::ordered_json json;
    json["fell"] = report.fell;
    // One is added to the report's frame index, so index 2 prints as 3. A default-constructed
    // value is null, so the key is present even when the robot stayed up.
    json["fell_at_frame"] = report.fell ? nlohmann::ordered_json(report.fellAtFrame + 1) : nlohmann::ordered_json();
    json["fell_at_ms"] = report.fell ? nlohmann::ordered_json(report.fellAtMs) : nlohmann::ordered_json();
    json["forward_cm"] = rounded(report.forwardCm);
    json["left_cm"] = rounded(report.leftCm);
    json["turn_deg"] = rounded(report.turnDegrees);
    json["max_tilt_deg"] = rounded(report.maxTiltDegrees);
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (const Physics::FrameReport &frame : report.frames) {
        nlohmann::ordered_json entry;
        entry["feet_down"] = frame.feetDown;
        // Null marks a frame without a margin, which a reader could not tell from a margin of 0
        // otherwise.
        entry["margin_cm"] =
            frame.hasMargin ? nlohmann::ordered_json(rounded(frame.marginCm)) : nlohmann::ordered_json();
        nlohmann::ordered_json servos = nlohmann::ordered_json::array();
        for (int servo : frame.servoLimited())
            servos.push_back(servo);
        entry["servo_limited"] = servos;
        frames.push_back(entry);
    }
    json["frames"] = frames;
    json["simulated_ms"] = report.simulatedMs;
    return QString::fromStdString(json.dump(2));
}

} // namespace

int run(const CliArguments &arguments, const CliText &text)
{
    if (arguments.values.size() != 1) {
        CliText::err(usageOf(*arguments.command, text));
        return usageError;
    }
    if (!arguments.port.isEmpty()) {
        CliText::err(text.message(QStringLiteral("cli_option_not_for_command"), QStringLiteral("--port")));
        return usageError;
    }
    RobotModelRead model;
    QString modelPath;
    if (arguments.has(QStringLiteral("model"))) {
        modelPath = arguments.value(QStringLiteral("model"));
        model = RobotModelFile::read(modelPath);
    } else {
        modelPath = RobotModelFile::installedPath();
        model = RobotModelFile::installedOrDefaults();
    }
    // Both ways of getting a model meet here, so a bad installed model is reported with its path
    // just like one named by --model.
    if (!model.model) {
        CliText::err(text.message(QStringLiteral("cli_simulate_bad_model")).arg(modelPath, model.error));
        return usageError;
    }
    const std::optional<QList<ActionInfo>> frames = CliDocument::read(arguments.values.first(), text);
    if (!frames)
        return usageError;
    Physics::Options options;
    options.sampleIntervalMs = 0;
    const Physics::Report report = Physics::simulate(*frames, *model.model, options).report;
    if (arguments.json) {
        CliText::out(reportJson(report));
    } else {
        CliText::out(Physics::reportWords(report, text.language()));
        for (int row = 0; row < report.frames.size(); ++row)
            CliText::out(Physics::frameWords(report, row, text.language()));
    }
    // A fall is a result and not an error: the report has been printed in full by now, and only
    // the status differs.
    return report.fell ? falls : staysUp;
}

} // namespace CliSimulate
