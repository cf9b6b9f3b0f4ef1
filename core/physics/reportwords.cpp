/*
 * Turns a simulation report into sentences from the translation tables, one for the whole run or
 * one for a single frame. A fall is told on its own, by its cause; otherwise the sentence gives
 * distance, turn and time. Figures go through one rounding helper, and the direction words are
 * chosen from the rounded figures, so the two agree.
 */
#include "core/physics/reportwords.h"

#include <QStringList>

#include <cmath>

#include "core/i18n/languageTool.h"

namespace Physics {

namespace {

// Rounds before formatting, so -0.04 to one decimal becomes -0.0, which compares equal to 0.0 and
// is shown as 0.0.
QString number(double value, int decimals)
{
    // No "-0.0": a distance that rounds to nothing has no sign.
    const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', decimals);
}

// Each count has a whole phrase of its own, which lets a table follow its language's plurals.
// Counts outside 0 to 3 get the phrase for four.
QString feet(const QString &language, int count)
{
    switch (count) {
    case 0:
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_feet_0"));
    case 1:
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_feet_1"));
    case 2:
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_feet_2"));
    case 3:
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_feet_3"));
    default:
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_feet_4"));
    }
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
        // Rows count from 0 but are told from 1; 1234 ms is told as 1.23.
        const QString frame = QString::number(report.fellAtFrame + 1);
        const QString at = number(double(report.fellAtMs) / 1000.0, 2);
        if (!report.fellHasMargin)
            return LanguageTool::getTranslateStr(language, QStringLiteral("sim_fell_no_feet")).arg(frame, at);
        // The size of a negative margin is how far the centre of mass lies from the support, so
        // -1.2 is told as 1.2. This test must follow the one above: without feet down the margin
        // means nothing.
        if (report.fellMarginCm < 0)
            return LanguageTool::getTranslateStr(language, QStringLiteral("sim_fell_outside"))
                .arg(frame, at, feet(language, report.fellFeetDown), number(-report.fellMarginCm, 1));
        // The simulation clears fellByTilt when a part other than a foot is down, so the contact
        // is told even if the body has also tilted too far.
        if (!report.fellByTilt)
            return LanguageTool::getTranslateStr(language, QStringLiteral("sim_fell_touches")).arg(frame, at);
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_fell_tipped"))
            .arg(frame, at, feet(language, report.fellFeetDown));
    }
    // The direction follows the figure as it is shown: 0.0 is never "backward".
    const double forward = number(report.forwardCm, 1).toDouble();
    // Positive is anticlockwise from above, hence left. A turn of 0.4 degrees becomes 0 and is
    // told as straight.
    const double turn = number(report.turnDegrees, 0).toDouble();
    const QString seconds = number(double(report.simulatedMs) / 1000.0, 1);
    if (number(std::abs(turn), 0) == QLatin1String("0"))
        return LanguageTool::getTranslateStr(language, QStringLiteral("sim_walks_straight"))
            .arg(number(std::abs(forward), 1),
                 forward < 0 ? LanguageTool::getTranslateStr(language, QStringLiteral("sim_backward"))
                             : LanguageTool::getTranslateStr(language, QStringLiteral("sim_forward")),
                 seconds);
    return LanguageTool::getTranslateStr(language, QStringLiteral("sim_walks"))
        .arg(number(std::abs(forward), 1),
             forward < 0 ? LanguageTool::getTranslateStr(language, QStringLiteral("sim_backward"))
                         : LanguageTool::getTranslateStr(language, QStringLiteral("sim_forward")),
             number(std::abs(turn), 0),
             turn < 0 ? LanguageTool::getTranslateStr(language, QStringLiteral("sim_right"))
                      : LanguageTool::getTranslateStr(language, QStringLiteral("sim_left")),
             seconds);
}

// The row must lie within report.frames, which a run cut short limits to the rows it reached. The
// margin keeps its sign here.
QString frameWords(const Report &report, int row, const QString &language)
{
    const FrameReport &frame = report.frames.at(row);
    QString line = frame.hasMargin
                       ? LanguageTool::getTranslateStr(language, QStringLiteral("sim_frame_line"))
                             .arg(QString::number(row + 1), feet(language, frame.feetDown), number(frame.marginCm, 1))
                       : LanguageTool::getTranslateStr(language, QStringLiteral("sim_frame_line_no_feet"))
                             .arg(QString::number(row + 1));
    if (!frame.tooSlow.isEmpty())
        line +=
            LanguageTool::getTranslateStr(language, QStringLiteral("sim_frame_too_slow")).arg(servoList(frame.tooSlow));
    if (!frame.torqueLimited.isEmpty())
        line += LanguageTool::getTranslateStr(language, QStringLiteral("sim_frame_torque"))
                    .arg(servoList(frame.torqueLimited));
    return line;
}

} // namespace Physics
