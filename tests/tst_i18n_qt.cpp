// Qt's own texts follow the window's language, and the language chosen last is the one
// the next start uses.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/i18n/languagechoice.h"
#include "core/i18n/qttranslations.h"

namespace {

// translate() searches the installed translators and gives back the source text when none has an
// entry, so "Cancel" means that no Chinese Qt translation is in effect. Tests read the current
// state through this instead of asking QtTranslations.
QString cancelText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// The texts of a message box's Yes and No buttons as the user would see them.
QStringList questionButtons()
{
    // A box takes its button texts when it is built, so each call builds a new one and needs no
    // event loop or visible window. Both buttons are requested here, so button() finds them.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text()};
}

// The ampersands mark the keyboard mnemonics, and text() returns them along with the word.
const QStringList englishButtons = {QStringLiteral("&Yes"), QStringLiteral("&No")};

// Looks where QtTranslations itself looks, so a test that gets past this check has the file its
// "cn" switch needs.
bool qtChineseInstalled()
{
    return QFile::exists(QDir(QtTranslations::directory()).filePath(QStringLiteral("qtbase_zh_CN.qm")));
}

// Format and scope must match the setPath() call in initTestCase(), or the redirection to the
// temporary folder does not apply. QSettings cannot be copied; returning the temporary builds it
// directly in the caller's variable.
QSettings storedSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Strider"),
                     QStringLiteral("Strider"));
}

} // namespace

// The functions share state of the whole process: installed translators, the default locale and
// the stored settings. init() clears the settings before each function and data row, cleanup()
// resets the locale after it, and each QtTranslations object is local to its test, so its
// destructor ends its translations.
class QtTranslationsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void localeForLanguage_data();
    void localeForLanguage();
    void directoryIsTheRunningQts();
    void chineseAndBack();
    void sameLanguageTwiceIsOneInstall();
    void destroyingRemovesTranslations();
    void unusableFilesLeaveEnglish_data();
    void unusableFilesLeaveEnglish();

    void startsInRememberedOrSystemLanguage_data();
    void startsInRememberedOrSystemLanguage();
    void rememberedChoiceWins();
    void unknownCodeIsNotRemembered();

private:
    // Holds the redirected settings. It is a member because it deletes its folder when destroyed
    // and so has to outlive every test function.
    QTemporaryDir m_settingsDir;
};

void QtTranslationsTest::initTestCase()
{
    // Keep the user's own settings out of reach, whatever the platform keeps them in.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settingsDir.isValid());
    // setPath() affects only QSettings objects made after it, so it belongs here, before init()
    // opens the first one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    // The later tests take "Cancel" as proof of a switch back, which holds only if the process
    // starts out in English.
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

// Runs before each data row too, so a language saved by one row cannot decide the next.
void QtTranslationsTest::init()
{
    QSettings settings = storedSettings();
    settings.clear();
    settings.sync();
}

// Runs after a failed test as well, so a zh_CN default does not leak into the next function.
void QtTranslationsTest::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void QtTranslationsTest::localeForLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("locale");
    // Only the exact code "cn" has a locale. An empty result means there is no Qt translation to
    // load, which is the case for English as well as for unknown codes.
    QTest::newRow("cn") << QStringLiteral("cn") << QStringLiteral("zh_CN");
    QTest::newRow("en") << QStringLiteral("en") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("upper case") << QStringLiteral("CN") << QString();
    QTest::newRow("locale name") << QStringLiteral("zh_CN") << QString();
}

void QtTranslationsTest::localeForLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, locale);
    QCOMPARE(QtTranslations::localeFor(code), locale);
}

void QtTranslationsTest::directoryIsTheRunningQts()
{
    // Each Qt's files hold the texts of that Qt: the window must take those of the Qt it
    // runs with.
    const QString running = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without this, two empty paths would compare equal and prove nothing.
    QVERIFY(!running.isEmpty());
    QCOMPARE(QtTranslations::directory(), running);
}

void QtTranslationsTest::chineseAndBack()
{
    if (!qtChineseInstalled())
        QSKIP("Qt's Chinese translations are not installed (scripts/setup-deps installs them)");

    QtTranslations translations;
    QVERIFY(translations.setLanguage(QStringLiteral("cn")));
    QCOMPARE(cancelText(), QStringLiteral("取消"));
    const QStringList chinese = questionButtons();
    // Only the start is compared, since a translated button text may go on with a mnemonic such as
    // "(&Y)".
    QVERIFY2(chinese.at(0).startsWith(QStringLiteral("是")), qPrintable(chinese.join(QLatin1Char(' '))));
    QVERIFY2(chinese.at(1).startsWith(QStringLiteral("否")), qPrintable(chinese.join(QLatin1Char(' '))));

    QVERIFY(translations.setLanguage(QStringLiteral("en")));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    QCOMPARE(questionButtons(), englishButtons);

    // The second round shows that Chinese can be installed again after it has been removed.
    QVERIFY(translations.setLanguage(QStringLiteral("cn")));
    QCOMPARE(cancelText(), QStringLiteral("取消"));
    QVERIFY(translations.setLanguage(QStringLiteral("en")));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

void QtTranslationsTest::sameLanguageTwiceIsOneInstall()
{
    if (!qtChineseInstalled())
        QSKIP("Qt's Chinese translations are not installed (scripts/setup-deps installs them)");

    QtTranslations translations;
    QVERIFY(translations.setLanguage(QStringLiteral("cn")));
    QVERIFY(translations.setLanguage(QStringLiteral("cn")));
    QCOMPARE(cancelText(), QStringLiteral("取消"));
    // One switch back is enough: nothing of the second call stays behind.
    QVERIFY(translations.setLanguage(QStringLiteral("en")));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

void QtTranslationsTest::destroyingRemovesTranslations()
{
    if (!qtChineseInstalled())
        QSKIP("Qt's Chinese translations are not installed (scripts/setup-deps installs them)");
    {
        // The inner scope ends while Chinese is still active, so only the destructor can bring
        // "Cancel" back.
        QtTranslations translations;
        QVERIFY(translations.setLanguage(QStringLiteral("cn")));
        QCOMPARE(cancelText(), QStringLiteral("取消"));
    }
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

void QtTranslationsTest::unusableFilesLeaveEnglish_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    // QByteArray() is null, while QByteArray("") is empty but not null. The first row therefore
    // writes no file and the second one writes a file of zero bytes.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("not a translation file") << QByteArray("qtbase zh_CN\n取消 = Cancel\n");
}

void QtTranslationsTest::unusableFilesLeaveEnglish()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!bytes.isNull()) {
        // The file object ends with this block, which closes it and flushes the bytes before
        // setLanguage() reads them.
        QFile file(dir.filePath(QStringLiteral("qtbase_zh_CN.qm")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    QtTranslations translations(dir.path());
    // Has to come before the call that warns. It also makes the warning a requirement: the test
    // fails if no matching message arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be loaded")));
    QVERIFY(!translations.setLanguage(QStringLiteral("cn")));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    QCOMPARE(questionButtons(), englishButtons);
    // English needs no file, so it succeeds even in a folder where "cn" has just failed.
    QVERIFY(translations.setLanguage(QStringLiteral("en")));
}

void QtTranslationsTest::startsInRememberedOrSystemLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("saved"); // invalid: nothing saved
    QTest::addColumn<QString>("language");

    const QVariant none;
    QTest::newRow("zh_CN, nothing saved") << "zh_CN" << none << "cn";
    QTest::newRow("zh_TW, nothing saved") << "zh_TW" << none << "cn";
    QTest::newRow("en_US, nothing saved") << "en_US" << none << "en";
    QTest::newRow("de_DE, nothing saved") << "de_DE" << none << "en";
    QTest::newRow("zh_CN, en saved") << "zh_CN" << QVariant(QStringLiteral("en")) << "en";
    QTest::newRow("en_US, cn saved") << "en_US" << QVariant(QStringLiteral("cn")) << "cn";
    // What the window has no language for falls back to the system's language.
    QTest::newRow("zh_CN, fr saved") << "zh_CN" << QVariant(QStringLiteral("fr")) << "cn";
    // The locale is the opposite of what a lenient reading would give: folding "CN" to "cn" would
    // start in Chinese, but the row expects "en". The row with "en " does the same for trimming.
    QTest::newRow("en_US, CN saved") << "en_US" << QVariant(QStringLiteral("CN")) << "en";
    QTest::newRow("zh_CN, empty saved") << "zh_CN" << QVariant(QString()) << "cn";
    QTest::newRow("en_US, number saved") << "en_US" << QVariant(7) << "en";
    QTest::newRow("zh_CN, en with a blank saved") << "zh_CN" << QVariant(QStringLiteral("en ")) << "cn";
}

void QtTranslationsTest::startsInRememberedOrSystemLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, saved);
    QFETCH(QString, language);

    if (saved.isValid()) {
        QSettings settings = storedSettings();
        settings.setValue(QStringLiteral("language"), saved);
        settings.sync();
    }
    // The default locale stands in for the system's language and must be set before
    // startLanguage() is asked.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(startLanguage(), language);
}

void QtTranslationsTest::rememberedChoiceWins()
{
    // Locale and choice differ on purpose in both halves, so an answer taken from the locale would
    // fail.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    rememberLanguage(QStringLiteral("en"));
    QCOMPARE(startLanguage(), QStringLiteral("en"));
    QCOMPARE(storedSettings().value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    // Stored where the tests put the user's settings, not in the real ones.
    QVERIFY(QFile::exists(m_settingsDir.filePath(QStringLiteral("Strider/Strider.conf"))));

    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    rememberLanguage(QStringLiteral("cn"));
    QCOMPARE(startLanguage(), QStringLiteral("cn"));
}

void QtTranslationsTest::unknownCodeIsNotRemembered()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    rememberLanguage(QStringLiteral("cn"));
    // An unknown code must leave the stored "cn" alone. Had one replaced it, the en_US locale
    // would make the next start "en".
    for (const QString &code : {QStringLiteral("de"), QString(), QStringLiteral("EN")})
        rememberLanguage(code);
    QCOMPARE(startLanguage(), QStringLiteral("cn"));
    QCOMPARE(storedSettings().value(QStringLiteral("language")).toString(), QStringLiteral("cn"));
}

// Creates the application object before the tests run; the message boxes need it.
QTEST_MAIN(QtTranslationsTest)
#include "tst_i18n_qt.moc"
