/*
 * Keeps the language box, the stored code and the visible texts in step. A change made in the box
 * or through setLanguage() ends in apply(), which loads Qt's translations, switches the registered
 * forms and then emits languageChanged(). Index 0 of the box stands for "cn" and 1 for "en" in
 * each method here, so the two items must keep their order.
 */
#include "window/languagecontroller.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/i18n/languageTool.h"
#include "core/i18n/languagechoice.h"
#include "core/i18n/qttranslations.h"
#include "window/tooltips.h"

namespace {

// A caption changes only when it is the other language's text of some entry.
template <typename Widget> void switchCaption(Widget *widget, const QString &code)
{
    const auto key = LanguageTool::findKeyByStr(code, widget->text());
    if (key)
        widget->setText(LanguageTool::getTranslateStr(code, *key));
}

} // namespace

LanguageController::LanguageController(QComboBox *languageBox, QWidget *form, QObject *parent)
    : QObject(parent), m_box(languageBox)
{
    setObjectName(QStringLiteral("languageController"));
    m_forms.append(form);
    {
        // The first item moves an empty box's index from -1 to 0; the blocker hides that from
        // whatever is already connected to the box.
        const QSignalBlocker blocker(m_box);
        m_box->addItem(QStringLiteral("中文"));
        m_box->addItem(QStringLiteral("English"));
    }
    m_language = QLocale().language() == QLocale::Chinese ? QStringLiteral("cn") : QStringLiteral("en");
    // The index is set before the connection is made, so boxChanged() does not run and no caption
    // switches until setLanguage() is called.
    m_box->setCurrentIndex(m_language == QLatin1String("cn") ? 0 : 1);
    connect(m_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &LanguageController::boxChanged);
}

// Defined here because the header only declares QtTranslations, and unique_ptr needs the whole
// type to delete it.
LanguageController::~LanguageController() = default;

QString LanguageController::message(const QString &language, const QString &key, const QString &value)
{
    return LanguageTool::message(language, key, value);
}

QString LanguageController::message(const QString &key, const QString &value) const
{
    return message(m_language, key, value);
}

void LanguageController::addForm(QWidget *widget)
{
    m_forms.append(widget);
}

void LanguageController::startSession()
{
    m_remembering = true;
    // The language chosen last time comes before the system's.
    const QString remembered = startLanguage();
    if (remembered != m_language)
        setLanguage(remembered);
}

void LanguageController::boxChanged(int index)
{
    setLanguage(index == 0 ? QStringLiteral("cn") : QStringLiteral("en"));
}

void LanguageController::setLanguage(const QString &code)
{
    // Any code but "cn" counts as "en".
    const QString language = code == QLatin1String("cn") ? QStringLiteral("cn") : QStringLiteral("en");
    const int index = language == QLatin1String("cn") ? 0 : 1;
    if (m_box->currentIndex() != index) {
        // Comes back here through boxChanged().
        m_box->setCurrentIndex(index);
        return;
    }
    // The same language again still gets here, so setLanguage(language()) applies all texts anew.
    m_language = language;
    apply();
    // Only a started program remembers the choice; a window made by a test leaves the
    // user's settings alone.
    if (m_remembering)
        rememberLanguage(m_language);
}

void LanguageController::apply()
{
    // Qt's own texts first: the actions' tooltips name their keys in Qt's words.
    if (!m_qtTranslations)
        m_qtTranslations = std::make_unique<QtTranslations>();
    m_qtTranslations->setLanguage(m_language);
    for (const QPointer<QWidget> &form : qAsConst(m_forms)) {
        // The pointer turns null once its widget is deleted; the entry stays in the list and is
        // passed over.
        if (!form)
            continue;
        const auto buttons = form->findChildren<QPushButton *>();
        for (QPushButton *button : buttons)
            switchCaption(button, m_language);
        const auto labels = form->findChildren<QLabel *>();
        for (QLabel *label : labels)
            switchCaption(label, m_language);
        applyToolTips(form, m_language);
    }
    emit languageChanged(m_language);
}
