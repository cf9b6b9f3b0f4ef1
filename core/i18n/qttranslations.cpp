/*
 * Puts Qt's own texts into the chosen language by keeping at most one translator installed in the
 * application. setLanguage() turns the code into a locale, loads the new translator, and only then
 * swaps it for the old one. The destructor takes out whatever is still installed.
 */
#include "core/i18n/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcQtTranslations, "strider.i18n", QtWarningMsg)

} // namespace

QtTranslations::QtTranslations(const QString &directory)
    : m_directory(directory.isEmpty() ? QtTranslations::directory() : directory)
{
}

QtTranslations::~QtTranslations()
{
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator.get());
}

QString QtTranslations::localeFor(const QString &code)
{
    if (code == QLatin1String("cn"))
        return QStringLiteral("zh_CN");
    // An empty locale stands for no translator, which leaves Qt's built-in English texts.
    return {};
}

QString QtTranslations::directory()
{
    // The translations of the Qt the program runs with.
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::setLanguage(const QString &code)
{
    const QString locale = localeFor(code);
    // After a failed load there is no translator, so asking for the same language again retries
    // it.
    if (m_translator && locale == m_locale)
        return true;

    std::unique_ptr<QTranslator> next;
    bool loaded = true;
    if (!locale.isEmpty()) {
        next = std::make_unique<QTranslator>();
        // qtbase holds the texts of the modules the window uses (Core, Gui, Widgets).
        if (!next->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"), m_directory)) {
            qCWarning(lcQtTranslations).noquote()
                << "Qt's translations for" << locale << "could not be loaded from" << m_directory;
            next.reset();
            loaded = false;
        }
    }

    // The old translator goes even when loading failed: Qt's texts then turn English instead of
    // staying in the previous language.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::move(next);
    m_locale = m_translator ? locale : QString();
    if (m_translator)
        QCoreApplication::installTranslator(m_translator.get());
    return loaded;
}
