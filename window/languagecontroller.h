#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QComboBox;
class QtTranslations;
class QWidget;

// The window's language: the language box, the captions of the form's buttons and labels
// (switched by their texts), the tooltips of its controls, Qt's own translations, and
// the texts of the language files. Everything else that shows text follows
// languageChanged().
class LanguageController : public QObject
{
    Q_OBJECT
public:
    // languageBox: "中文" then "English". form: the widgets whose captions and tooltips
    // switch. The language is the system's until startSession().
    LanguageController(QComboBox *languageBox, QWidget *form, QObject *parent = nullptr);
    ~LanguageController() override;

    // "cn" or "en".
    QString language() const { return m_language; }
    // The text of key in the current language, with its "{}" filled by value.
    QString message(const QString &key, const QString &value = QString()) const;
    // The same for any language.
    static QString message(const QString &language, const QString &key, const QString &value);

    // Another widget whose captions and tooltips switch with the form's (a panel built in code).
    void addForm(QWidget *widget);

    // From now on the choice is remembered in the user's settings, and the language chosen
    // last time replaces the system's.
    void startSession();

public Q_SLOTS:
    void setLanguage(const QString &code);

Q_SIGNALS:
    // After the form, Qt's own texts and the tooltips have switched.
    void languageChanged(const QString &code);

private:
    void boxChanged(int index);
    void apply();

    QComboBox *m_box;
    QList<QPointer<QWidget>> m_forms;
    QString m_language = QStringLiteral("en");
    std::unique_ptr<QtTranslations> m_qtTranslations;
    bool m_remembering = false;
};
