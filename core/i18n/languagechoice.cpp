#include "core/i18n/languagechoice.h"

#include <QLocale>
#include <QSettings>
#include <QVariant>

namespace {

const QString kLanguageKey = QStringLiteral("language");

bool isKnownLanguage(const QString &code)
{
    return code == QLatin1String("cn") || code == QLatin1String("en");
}

// Named explicitly rather than through the application's names, which the tests and the
// demo set differently from the program.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Strider"),
                     QStringLiteral("Strider"));
}

} // namespace

QString startLanguage()
{
    // A settings file edited by hand may hold anything; only a language the window has wins.
    const QString saved = userSettings().value(kLanguageKey).toString();
    if (isKnownLanguage(saved))
        return saved;
    return systemLanguage();
}

QString systemLanguage()
{
    // The default locale is the system's unless the program set another; for the system's
    // its languages follow LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
    const QStringList languages = QLocale().uiLanguages();
    const QLocale locale = languages.isEmpty() ? QLocale() : QLocale(languages.first());
    return locale.language() == QLocale::Chinese ? QStringLiteral("cn") : QStringLiteral("en");
}

void rememberLanguage(const QString &code)
{
    if (!isKnownLanguage(code))
        return;
    QSettings settings = userSettings();
    settings.setValue(kLanguageKey, code);
    settings.sync();
}
