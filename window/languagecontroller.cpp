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

bool isWide(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef);
}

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
        const QSignalBlocker blocker(m_box);
        m_box->addItem(QStringLiteral("中文"));
        m_box->addItem(QStringLiteral("English"));
    }
    m_language = QLocale().language() == QLocale::Chinese ? QStringLiteral("cn") : QStringLiteral("en");
    m_box->setCurrentIndex(m_language == QLatin1String("cn") ? 0 : 1);
    connect(m_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &LanguageController::boxChanged);
}

LanguageController::~LanguageController() = default;

QString LanguageController::message(const QString &language, const QString &key, const QString &value)
{
    QString text = LanguageTool::getTranslateStr(language, key);
    const int at = text.indexOf(QLatin1String("{}"));
    if (at < 0)
        return text;
    text.replace(at, 2, value);
    if (value.isEmpty())
        return text;
    // The texts leave a blank between a Chinese word and the value, as a name in Latin
    // letters needs; a Chinese value takes none.
    const int end = at + value.size();
    if (isWide(value.back()) && end + 1 < text.size() && text.at(end) == QLatin1Char(' ') && isWide(text.at(end + 1)))
        text.remove(end, 1);
    if (isWide(value.front()) && at >= 2 && text.at(at - 1) == QLatin1Char(' ') && isWide(text.at(at - 2)))
        text.remove(at - 1, 1);
    return text;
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
    const QString language = code == QLatin1String("cn") ? QStringLiteral("cn") : QStringLiteral("en");
    const int index = language == QLatin1String("cn") ? 0 : 1;
    if (m_box->currentIndex() != index) {
        // Comes back here through boxChanged().
        m_box->setCurrentIndex(index);
        return;
    }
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
