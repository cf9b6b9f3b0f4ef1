#pragma once

#include <QList>
#include <QString>

#include "core/document/actioninfo.h"

class LanguageController;
class Notifier;

// Before a group leaves for the robot (download, online run): true, after a warning titled
// title that names the frame and the servo, when the robot cannot do or store it.
bool refuseUnsendableGroup(const QList<ActionInfo> &frames, const QString &document, const QString &title,
                           Notifier &notifier, const LanguageController &language);
