// Help > Getting Started: the page in the window's language, its pictures, and a page
// that follows a language switch.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include "core/i18n/languageTool.h"
#include "tests/support/frametable.h"
#include "window/gettingstarted.h"
#include "window/languagecontroller.h"
#include "window/mainwindow.h"

namespace {

// The sources of every picture of the browser's page.
QStringList imagesOf(const QTextBrowser &browser)
{
    QStringList images;
    // A text document keeps an inline picture as a fragment whose character format names its
    // source, so the pictures are found by walking the fragments of each block.
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                images << format.toImageFormat().name();
        }
    }
    return images;
}

// A browser may hand back a picture as a decoded image, a pixmap or the raw file bytes, so all
// three forms are tried. Being convertible says nothing about the content, hence the null checks.
// An invalid variant ends as an empty byte array, which decodes to a null image and gives false.
bool isImage(const QVariant &resource)
{
    if (resource.canConvert<QImage>() && !resource.value<QImage>().isNull())
        return true;
    if (resource.canConvert<QPixmap>() && !resource.value<QPixmap>().isNull())
        return true;
    return !QImage::fromData(resource.toByteArray()).isNull();
}

} // namespace

class TestGettingStarted : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
    }

    void pageInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("cn") << "cn";
    }

    void pageInTheWindowsLanguage()
    {
        QFETCH(QString, language);
        MainWindow w;
        // The language is set before the dialog exists, so this covers the choice of page at
        // opening. The switch with an open page has its own test below.
        w.languages().setLanguage(language);
        QAction *action = windowAction(w, "actionGettingStarted");
        QVERIFY(action);
        // The action has to be the first entry of the Help menu. For an empty menu value(0) yields
        // null, so the comparison fails instead of reading past the list.
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("menuHelp"))->actions().value(0), action);
        QCOMPARE(action->text(), LanguageTool::message(language, QStringLiteral("action_getting_started")));
        action->trigger();
        auto *dialog = w.findChild<QDialog *>(QStringLiteral("gettingStartedDialog"));
        QVERIFY(dialog);
        // The dialog has to be open when trigger() returns. A blocking exec() would hold the test
        // at the trigger until somebody closed the window.
        QVERIFY(dialog->isVisible());
        auto *browser = dialog->findChild<QTextBrowser *>(QStringLiteral("gettingStartedText"));
        QVERIFY(browser);
        QCOMPARE(browser->source().toString(), GettingStarted::pageUrl(language));
        // The page's own title is the action's, in the same language.
        QCOMPARE(browser->documentTitle(), action->text());
        QCOMPARE(dialog->windowTitle(), action->text());
        // Every picture is there: a missing one shows as an empty box.
        const QStringList images = imagesOf(*browser);
        // The screenshot's name carries the language, such as "window-en.png", so a page showing
        // the other language's window fails here.
        QVERIFY(images.contains(QStringLiteral("window-") + language + QStringLiteral(".png")));
        for (const QString &image : images) {
            // Picture sources may be relative to the page, so they are resolved against its
            // address before loading.
            const QUrl url = browser->source().resolved(QUrl(image));
            QVERIFY2(isImage(browser->loadResource(QTextDocument::ImageResource, url)), qPrintable(image));
        }
        // Opened again it is the one dialog.
        action->trigger();
        QCOMPARE(w.findChildren<QDialog *>(QStringLiteral("gettingStartedDialog")).size(), 1);
    }

    void openPageFollowsALanguageSwitch()
    {
        MainWindow w;
        w.languages().setLanguage(QStringLiteral("en"));
        windowAction(w, "actionGettingStarted")->trigger();
        auto *dialog = w.findChild<QDialog *>(QStringLiteral("gettingStartedDialog"));
        QVERIFY(dialog);
        w.languages().setLanguage(QStringLiteral("cn"));
        auto *browser = dialog->findChild<QTextBrowser *>(QStringLiteral("gettingStartedText"));
        // The dialog is the same object as before the switch: its page and its title both have to
        // change while it stays open.
        QCOMPARE(browser->source().toString(), GettingStarted::pageUrl(QStringLiteral("cn")));
        QCOMPARE(dialog->windowTitle(),
                 LanguageTool::message(QStringLiteral("cn"), QStringLiteral("action_getting_started")));
        // A closed page is not opened by a switch.
        dialog->close();
        w.languages().setLanguage(QStringLiteral("en"));
        // The dialog is still used after close(), so the test relies on closing to hide it and not
        // to delete it at once.
        QVERIFY(!dialog->isVisible());
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestGettingStarted)
#include "tst_gettingstarted.moc"
