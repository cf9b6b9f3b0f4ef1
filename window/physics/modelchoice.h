#pragma once

#include <QString>

#include "core/physics/robotmodel.h"

// The robot model file the user chose for the window's simulations, remembered in the
// settings; without a choice, or when the chosen file is gone or refused, the installed one.
namespace ModelChoice {

QString chosenPath();
void setChosenPath(const QString &path);

struct Chosen
{
    RobotModel model;
    QString path; // the file read; empty for the built-in defaults
};
Chosen load();

} // namespace ModelChoice
