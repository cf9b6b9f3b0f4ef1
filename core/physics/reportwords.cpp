#include "core/physics/reportwords.h"

#include <QStringList>

#include <cmath>

#include "core/i18n/languageTool.h"

namespace Physics {

namespace {

QString text(const QString &language, const char *key)
{
    const QString found = LanguageTool::getTranslateStr(language, QLatin1String(key));
    return found.isEmpty() ? LanguageTool::getTranslateStr(QStringLiteral("en"), QLatin1String(key)) : found;
}

QString number(double value, int decimals)
{
    // No "-0.0": a distance that rounds to nothing has no sign.
    const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', decimals);
}

QString feet(const QString &language, int count)
{
    static const char *const keys[] = {"sim_feet_0", "sim_feet_1", "sim_feet_2", "sim_feet_3", "sim_feet_4"};
    return text(language, keys[std::max(0, std::min(count, 4))]);
}

QString servoList(const QVector<int> &servos)
{
    QStringList numbers;
    for (int servo : servos)
        numbers << QString::number(servo);
    return numbers.join(QStringLiteral(", "));
}

} // namespace

QString reportWords(const Report &report, const QString &language)
{
    if (report.fell) {
        const QString frame = QString::number(report.fellAtFrame + 1);
        const QString at = number(double(report.fellAtMs) / 1000.0, 2);
        if (!report.fellHasMargin)
            return text(language, "sim_fell_no_feet").arg(frame, at);
        if (report.fellMarginCm < 0)
            return text(language, "sim_fell_outside")
                .arg(frame, at, feet(language, report.fellFeetDown), number(-report.fellMarginCm, 1));
        return text(language, "sim_fell_tipped").arg(frame, at, feet(language, report.fellFeetDown));
    }
    const double forward = report.forwardCm;
    const double turn = report.turnDegrees;
    return text(language, "sim_walks")
        .arg(number(std::abs(forward), 1), text(language, forward < 0 ? "sim_backward" : "sim_forward"),
             number(std::abs(turn), 0), text(language, turn < 0 ? "sim_right" : "sim_left"),
             number(double(report.simulatedMs) / 1000.0, 1));
}

QString frameWords(const Report &report, int row, const QString &language)
{
    const FrameReport &frame = report.frames.at(row);
    QString line = frame.hasMargin
                       ? text(language, "sim_frame_line")
                             .arg(QString::number(row + 1), feet(language, frame.feetDown), number(frame.marginCm, 1))
                       : text(language, "sim_frame_line_no_feet").arg(QString::number(row + 1));
    if (!frame.tooSlow.isEmpty())
        line += text(language, "sim_frame_too_slow").arg(servoList(frame.tooSlow));
    if (!frame.torqueLimited.isEmpty())
        line += text(language, "sim_frame_torque").arg(servoList(frame.torqueLimited));
    return line;
}

} // namespace Physics
