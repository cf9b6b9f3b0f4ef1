#include "window/mainwindow.h"

#include <QLabel>
#include <QPushButton>

#include "window/frametablemodel.h"
#include "core/i18n/languageTool.h"
#include "core/i18n/languagechoice.h"
#include "core/i18n/qttranslations.h"
#include "window/tooltips.h"
#include "window/previewwindow.h"

QString MainWindow::message(const QString &key, const QString &value) const
{
    return LanguageTool::message(lan, key, value);
}

void MainWindow::lanComboBoxChange(int index)
{
    lan = index == 0 ? QStringLiteral("cn") : QStringLiteral("en");
    changeLanguage();
    // Only a started program remembers the choice; a window made by a test leaves the
    // user's settings alone.
    if (m_sessionStarted)
        rememberLanguage(lan);
}

namespace {

// A caption changes only when it is the other language's text of some entry.
template <typename Widget> void switchCaption(Widget *widget, const QString &code)
{
    const auto key = LanguageTool::findKeyByStr(code, widget->text());
    if (key)
        widget->setText(LanguageTool::getTranslateStr(code, *key));
}

} // namespace

void MainWindow::changeLanguage()
{
    const QString code = lan;
    // Qt's own texts first: the actions' tooltips name their keys in Qt's words.
    if (!m_qtTranslations)
        m_qtTranslations = std::make_unique<QtTranslations>();
    m_qtTranslations->setLanguage(code);
    // Only the form's own captions: the preview window translates itself.
    QWidget *form = tabWidget->parentWidget();
    const auto buttons = form->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        switchCaption(button, code);

    checkBox->setText(LanguageTool::getTranslateStr(code, QStringLiteral("loop")));

    const auto labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels)
        switchCaption(label, code);

    tabWidget->setTabText(0, LanguageTool::getTranslateStr(code, QStringLiteral("normal")));
    tabWidget->setTabText(1, LanguageTool::getTranslateStr(code, QStringLiteral("coordinate")));

    m_frameModel->setHeaderLabel(FrameTableModel::NumberColumn,
                                 LanguageTool::getTranslateStr(code, QStringLiteral("number")));
    m_frameModel->setHeaderLabel(FrameTableModel::DurationColumn,
                                 LanguageTool::getTranslateStr(code, QStringLiteral("duration")));
    retranslateEditing();
    if (m_preview)
        m_preview->setLanguage(code);
    applyToolTips(this, code);
}
