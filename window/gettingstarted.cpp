/*
 * Keeps one help dialog per window: the first request builds it, later ones find it by object
 * name, so no pointer is stored here. The menu action and a language switch both end in show(),
 * which loads the page and takes the title from it.
 */
#include "window/gettingstarted.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString dialogName = QStringLiteral("gettingStartedDialog");
const QString browserName = QStringLiteral("gettingStartedText");

QDialog *dialogOf(QWidget *window)
{
    // Null until the first show().
    return window->findChild<QDialog *>(dialogName, Qt::FindDirectChildrenOnly);
}

} // namespace

namespace GettingStarted {

QString pageUrl(const QString &language)
{
    return language == QLatin1String("cn") ? QStringLiteral("qrc:/help/getting-started-cn.html")
                                           : QStringLiteral("qrc:/help/getting-started-en.html");
}

QAction *makeAction(QWidget *window, std::function<QString()> language)
{
    auto *action = new QAction(window);
    action->setObjectName(QStringLiteral("actionGettingStarted"));
    // With window as context the connection ends with it; language() is asked at each trigger, not
    // once here.
    QObject::connect(action, &QAction::triggered, window,
                     [window, language = std::move(language)] { show(window, language()); });
    return action;
}

void show(QWidget *window, const QString &language)
{
    QDialog *dialog = dialogOf(window);
    QTextBrowser *browser = nullptr;
    if (!dialog) {
        dialog = new QDialog(window);
        dialog->setObjectName(dialogName);
        browser = new QTextBrowser(dialog);
        browser->setObjectName(browserName);
        browser->setOpenExternalLinks(true);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        // Close only hides the dialog, which stays window's child for the next show().
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(browser);
        layout->addWidget(buttons);
        dialog->resize(720, 640);
    } else {
        browser = dialog->findChild<QTextBrowser *>(browserName);
    }
    // The source comes first: the title below is read from the loaded page.
    browser->setSource(QUrl(pageUrl(language)));
    dialog->setWindowTitle(browser->documentTitle());
    dialog->show();
    dialog->raise();
}

void retranslate(QWidget *window, const QString &language)
{
    // A closed dialog still exists, so without the visibility test a language switch would reopen
    // it.
    if (QDialog *dialog = dialogOf(window); dialog && dialog->isVisible())
        show(window, language);
}

} // namespace GettingStarted
