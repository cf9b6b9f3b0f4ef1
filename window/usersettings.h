#pragma once

#include <QSettings>

// The user's settings of the program (organization and application "Strider"), named
// explicitly rather than through the application's names, which tests and the demo set
// differently from the program. Only a started window writes here.
inline QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Strider"),
                     QStringLiteral("Strider"));
}
