#pragma once

#include <QString>

// The language the window starts in: the one the user chose last, remembered in the
// user's settings (organization and application "Strider", key "language"); without a
// remembered choice, "cn" on a Chinese system and "en" elsewhere.
QString startLanguage();

// The system's message language: "cn" when it is Chinese (LANGUAGE, then LC_ALL,
// LC_MESSAGES and LANG), else "en".
QString systemLanguage();

// Remembers code ("cn" or "en") as the user's choice; any other code is not stored.
void rememberLanguage(const QString &code);
