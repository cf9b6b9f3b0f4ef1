/*
 * Keeps the path of the chosen robot model in the user's settings and, on load(), tries that file,
 * then the installed one, then the built-in defaults.
 */
#include "window/physics/modelchoice.h"

#include "window/usersettings.h"

namespace ModelChoice {

namespace {

const QString kModelKey = QStringLiteral("physics/modelFile");

} // namespace

QString chosenPath()
{
    return userSettings().value(kModelKey).toString();
}

void setChosenPath(const QString &path)
{
    userSettings().setValue(kModelKey, path);
}

Chosen load()
{
    const QString chosen = chosenPath();
    if (!chosen.isEmpty()) {
        const RobotModelRead read = RobotModelFile::read(chosen);
        // A file that gives no model is passed over silently; the stored choice stays and is tried
        // again next time.
        if (read.model)
            return {*read.model, chosen};
    }
    const RobotModelRead installed = RobotModelFile::installedOrDefaults();
    if (installed.model)
        return {*installed.model, RobotModelFile::installedPath()};
    return {RobotModel::defaults(), QString()};
}

} // namespace ModelChoice
