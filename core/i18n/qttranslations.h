#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own translations (the standard buttons of message boxes, the file dialogs, the
// context menus of text fields) for the window's language, installed on the application.
// Lives and is used on the application's thread; removes what it installed when destroyed.
class QtTranslations
{
public:
    // directory: where the translation files are; empty for Qt's own (directory()).
    explicit QtTranslations(const QString &directory = QString());
    ~QtTranslations();
    QtTranslations(const QtTranslations &) = delete;
    QtTranslations &operator=(const QtTranslations &) = delete;

    // Puts Qt's translations for the window's language code in place: "cn" installs
    // Chinese (zh_CN), "en" or any other code removes them, as Qt's texts are English.
    // false when the language has translations but they could not be loaded; Qt's texts
    // are English then.
    bool setLanguage(const QString &code);

    // The Qt locale whose translations a language code uses; empty for Qt's own English.
    static QString localeFor(const QString &code);
    // Where Qt installs its translation files.
    static QString directory();

private:
    QString m_directory;
    std::unique_ptr<QTranslator> m_translator; // installed while not null
    QString m_locale;                          // the locale of m_translator
};
