// labels: threaded
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/i18n/languageTool.h"
#include "tests/support/captions.h"
#include "tests/support/permissions.h"

namespace {

// Writes language/<code>.json with the given bytes under directory.
void writeLanguageFile(const QString &directory, const QString &code, const QByteArray &bytes)
{
    // mkpath() also succeeds when the folder exists, so a second language can be written beside
    // the first.
    QDir(directory).mkpath(QStringLiteral("language"));
    QFile file(directory + QStringLiteral("/language/") + code + QStringLiteral(".json"));
    // A failed check in a helper marks the test as failed but returns only from the helper; the
    // calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Reads a table from the source tree, wherever the test is started from. A file that cannot be
// opened gives empty bytes, which load as an empty table, so a caller should check that its table
// has entries.
QByteArray realFile(const QString &code)
{
    QFile file(QStringLiteral(STRIDER_SOURCE_DIR "/language/") + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every caption of the form that the language box switches: object name -> text.
// Panels built in code (the body-pose tab) translate their own texts and are not the form's.
bool inCodePanel(const QWidget *widget)
{
    // Starts at the widget itself and climbs through its parents, so the panel and everything
    // inside it count at any depth. A null widget gives false.
    for (const QWidget *p = widget; p; p = p->parentWidget()) {
        if (p->objectName() == QLatin1String("bodyPosePanel"))
            return true;
    }
    return false;
}

// Takes a snapshot that two calls can compare as a whole. The "button " and "label " prefixes keep
// a button and a label of the same object name apart; two widgets of one kind with the same name
// would share an entry, and the later one would win.
QMap<QString, QString> captions(MainWindow &w)
{
    QMap<QString, QString> shown;
    for (const QWidget *form : formPanels(w)) {
        const auto buttons = form->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (!inCodePanel(button))
                shown.insert(QStringLiteral("button ") + button->objectName(), button->text());
        }
        const auto labels = form->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!inCodePanel(label))
                shown.insert(QStringLiteral("label ") + label->objectName(), label->text());
        }
    }
    shown.insert(QStringLiteral("checkBox"), formWidget<QCheckBox>(w, "checkBox")->text());
    // Tab texts belong to the tab widget and header texts to the table's model, so findChildren()
    // above does not reach them and they are added by hand.
    shown.insert(QStringLiteral("tab 0"), formWidget<QTabWidget>(w, "tabWidget")->tabText(0));
    shown.insert(QStringLiteral("tab 1"), formWidget<QTabWidget>(w, "tabWidget")->tabText(1));
    shown.insert(QStringLiteral("header 1"),
                 formWidget<QTableView>(w, "tableWidget")->model()->headerData(1, Qt::Horizontal).toString());
    shown.insert(QStringLiteral("header 2"),
                 formWidget<QTableView>(w, "tableWidget")->model()->headerData(2, Qt::Horizontal).toString());
    return shown;
}

// Wraps a name in the optional type that findKeyByStr() results are compared with, since QCOMPARE
// needs both sides to have the same type.
std::optional<QString> keyNamed(const char *name)
{
    return QString::fromUtf8(name);
}

// No key at all, which is different from an optional that holds an empty string.
const std::optional<QString> noKey;

} // namespace

// The tables and the resource base are static members of LanguageTool, shared by all tests and by
// every MainWindow. A test that needs its own tables calls useFixture() before it builds a window,
// and cleanup() puts the normal ones back afterwards. The byte-level tests call tableFromBytes()
// and leave the shared tables alone.
class LanguageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void tableKeepsFileOrderAndSkipsNonText();
    void unusableFileGivesEmptyTable_data();
    void unusableFileGivesEmptyTable();
    void illFormedUtf8GivesEmptyTable_data();
    void illFormedUtf8GivesEmptyTable();
    void wellFormedUtf8Edges_data();
    void wellFormedUtf8Edges();
    void lookupIsExact();
    void reverseLookupEarlierKeyWins();
    void resourceBaseRule();

    void startLanguage_data();
    void startLanguage();
    void switchTurnsCaptionsEnglishAndBack();
    void switchToSameLanguageKeepsCaptions();
    void emptyTableBlanksFixedCaptionsOnly();
    void messageFillsPlaceholder();

private:
    void useFixture(const QByteArray &cn, const QByteArray &en);
    // One folder serves all fixtures; useFixture() empties its language folder each time.
    QTemporaryDir m_dir;
};

void LanguageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// The order matters: the empty base ends the use of the test's folder, and only then does
// loadTables() read again. The other way round, the fixture's tables would stay for the next test.
void LanguageTest::cleanup()
{
    QLocale::setDefault(QLocale::c());
    LanguageTool::setResourceBase(QString());
    LanguageTool::loadTables();
}

// Takes the Chinese bytes first and the English ones second. The old folder goes first so that no
// file of an earlier fixture survives, and the base is set before loadTables() so that the load
// finds the new files.
void LanguageTest::useFixture(const QByteArray &cn, const QByteArray &en)
{
    QDir(m_dir.path() + QStringLiteral("/language")).removeRecursively();
    writeLanguageFile(m_dir.path(), QStringLiteral("cn"), cn);
    writeLanguageFile(m_dir.path(), QStringLiteral("en"), en);
    LanguageTool::setResourceBase(m_dir.path());
    LanguageTool::loadTables();
}

void LanguageTest::tableKeepsFileOrderAndSkipsNonText()
{
    useFixture(R"({"zeta": "最后", "alpha": "甲", "count": 5, "list": ["x"], "nothing": null,
                   "object": {"a": "b"}, "flag": true, "mid": "中", "empty": ""})",
               R"({"b": "B", "a": "A"})");
    // Of the nine members only the four strings stay; the number, list, null, object and boolean
    // are dropped. An empty string is still text and keeps its entry. The order is the file's,
    // "zeta" before "alpha", which a QJsonObject would lose because it sorts its keys.
    const LanguageTool::Table expected = {
        {QStringLiteral("zeta"), QStringLiteral("最后")},
        {QStringLiteral("alpha"), QStringLiteral("甲")},
        {QStringLiteral("mid"), QStringLiteral("中")},
        {QStringLiteral("empty"), QString()},
    };
    QCOMPARE(LanguageTool::cnList, expected);
    QCOMPARE(LanguageTool::enList.size(), size_t(2));
    QCOMPARE(LanguageTool::enList.front().first, QStringLiteral("b"));
    // A dropped member looks the same as a key that was never there.
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("count")), QString());
}

void LanguageTest::unusableFileGivesEmptyTable_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<bool>("directory");

    QTest::newRow("missing") << QByteArray() << false << false;
    QTest::newRow("empty file") << QByteArray("") << false << false;
    QTest::newRow("not JSON") << QByteArray("loop = 循环") << false << false;
    // The entry before the break is complete, yet it must not survive on its own.
    QTest::newRow("truncated") << QByteArray(R"({"loop": "循环", )") << false << false;
    QTest::newRow("array") << QByteArray(R"([{"loop": "循环"}])") << false << false;
    QTest::newRow("string") << QByteArray(R"("loop")") << false << false;
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // split, the "e" would be read as part of the escape.
    QTest::newRow("Latin-1 byte") << QByteArray("{\"loop\": \"Schlei\xdf"
                                                "e\"}")
                                  << false << false;
    QTest::newRow("GBK text") << QByteArray("{\"loop\": \"\xd1\xad\xbb\xb7\"}") << false << false;
    QTest::newRow("encoded surrogate") << QByteArray("{\"loop\": \"\xed\xa0\x80\"}") << false << false;
    QTest::newRow("overlong slash") << QByteArray("{\"loop\": \"\xc0\xaf\"}") << false << false;
    QTest::newRow("cut sequence") << QByteArray("{\"loop\": \"\xe5\xbe\"}") << false << false;
    // The length is given because the constructor would otherwise stop at the first NUL. The
    // object takes 16 bytes, the NUL one and the ill-formed pair two, 19 in all.
    QTest::newRow("NUL, then ill-formed bytes") << QByteArray("{\"loop\": \"Loop\"}\0\xc0\xaf", 19) << false << false;
    QTest::newRow("a directory") << QByteArray() << false << true;
    // The content is a good table, so only the failed read can leave the result empty.
    QTest::newRow("no read permission") << QByteArray(R"({"loop": "循环"})") << true << false;
}

void LanguageTest::unusableFileGivesEmptyTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, unreadable);
    QFETCH(bool, directory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every row gets a good English file, which shows at the end that a bad Chinese one does not
    // spoil its neighbour.
    writeLanguageFile(dir.path(), QStringLiteral("en"), R"({"loop": "Loop"})");
    const QString cnPath = dir.path() + QStringLiteral("/language/cn.json");
    // Creates a folder that is itself named cn.json, so the path exists but cannot be read as a
    // file.
    if (directory)
        QVERIFY(QDir().mkpath(cnPath));
    else if (!bytes.isNull())
        writeLanguageFile(dir.path(), QStringLiteral("cn"), bytes);
    if (unreadable) {
        // An empty set of permissions takes reading away from the owner as well.
        QVERIFY(QFile::setPermissions(cnPath, QFileDevice::Permissions()));
        QFile probe(cnPath);
        if (probe.open(QIODevice::ReadOnly)) {
            // Permissions do not stop a privileged user; a file that no one can read from
            // its start does: the memory of a process, at address 0.
            probe.close();
            if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
                QSKIP("permissions do not stop this process and there is no /proc to stand in for them");
            // link() does not replace an existing file, so the good table has to go first.
            QVERIFY(QFile::remove(cnPath));
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), cnPath));
        }
    }

    LanguageTool::setResourceBase(dir.path());
    LanguageTool::loadTables();
    QVERIFY(LanguageTool::cnList.empty());
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("loop")), QString());
    // The other language is unaffected.
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("loop")), QStringLiteral("Loop"));

    if (unreadable)
        QFile::setPermissions(cnPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void LanguageTest::illFormedUtf8GivesEmptyTable_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Each inside a value of an otherwise good table, unless the row says otherwise.
    const auto inValue = [](const QByteArray &bad) {
        // Both pieces leave the quote open towards the middle, so the bytes land inside a string.
        // For the byte FF the result is {"good": "text", "bad": "?"} with FF in place of the
        // question mark. The good entry in front shows that the whole table is dropped and not
        // just the bad value.
        return QByteArray(R"({"good": "text", "bad": ")") + bad + QByteArray(R"("})");
    };
    QTest::newRow("lone continuation byte") << inValue("\x80");
    // C0 AF carries the bits of 2F, a plain slash, which has to be written as one byte.
    QTest::newRow("overlong two bytes") << inValue("\xc0\xaf");
    // C1 BF is 7F, the highest value that fits in one byte. The "highest" rows below do the same
    // for longer forms: E0 9F BF is 7FF, which fits in two bytes, and F0 8F BF BF is FFFF, which
    // fits in three.
    QTest::newRow("overlong two bytes, highest") << inValue("\xc1\xbf");
    QTest::newRow("overlong three bytes") << inValue("\xe0\x80\xaf");
    QTest::newRow("overlong three bytes, highest") << inValue("\xe0\x9f\xbf");
    QTest::newRow("overlong four bytes") << inValue("\xf0\x80\x80\xaf");
    QTest::newRow("overlong four bytes, highest") << inValue("\xf0\x8f\xbf\xbf");
    QTest::newRow("first high surrogate") << inValue("\xed\xa0\x80");
    QTest::newRow("first low surrogate") << inValue("\xed\xb0\x80");
    QTest::newRow("last surrogate") << inValue("\xed\xbf\xbf");
    // The two halves are D83D and DE00, which together mean U+1F600 in UTF-16. UTF-8 has to write
    // that as the single sequence F0 9F 98 80.
    QTest::newRow("surrogate pair as two sequences") << inValue("\xed\xa0\xbd\xed\xb8\x80");
    // Decodes to 110000 hex, one past the largest code point.
    QTest::newRow("beyond U+10FFFF") << inValue("\xf4\x90\x80\x80");
    QTest::newRow("lead byte F5") << inValue("\xf5\x80\x80\x80");
    QTest::newRow("five-byte form") << inValue("\xf8\x88\x80\x80\x80");
    QTest::newRow("byte FE") << inValue("\xfe");
    QTest::newRow("byte FF") << inValue("\xff");
    // The closing quote follows where a continuation byte is due.
    QTest::newRow("cut two-byte sequence") << inValue("\xc3");
    QTest::newRow("cut four-byte sequence") << inValue("\xf0\x9f\x98");
    QTest::newRow("ASCII inside a sequence") << inValue("\xe5\x41\xbe");
    // The doubled backslash puts a JSON escape into the file, so the bytes are plain ASCII. The
    // lone surrogate appears only when the escape is decoded, and a check of the raw bytes alone
    // would not see it.
    QTest::newRow("escaped lone high surrogate") << inValue("\\ud800");
    QTest::newRow("escaped lone low surrogate") << inValue("\\udc00");
    // Both halves are present, but the low one comes first, so they do not form a pair.
    QTest::newRow("escaped pair reversed") << inValue("\\ude00\\ud83d");
    QTest::newRow("in a key") << QByteArray("{\"good\": \"text\", \"\xc0\xaf\": \"x\"}");
    QTest::newRow("after the object") << QByteArray("{\"good\": \"text\"}\xff");
    // Again the length keeps the bytes behind the NUL: 16 for the object, one for the NUL and
    // three for the surrogate make 20.
    QTest::newRow("after a NUL after the object") << QByteArray("{\"good\": \"text\"}\0\xed\xa0\x80", 20);
    // A NUL is well-formed UTF-8, but behind the object it still makes the table unusable.
    QTest::newRow("NUL after the object") << QByteArray("{\"good\": \"text\"}\0", 17);
}

void LanguageTest::illFormedUtf8GivesEmptyTable()
{
    QFETCH(QByteArray, bytes);
    // Works on the bytes directly, without files or the shared tables.
    QVERIFY(LanguageTool::tableFromBytes(bytes).empty());
    // The same table with the text well formed is read.
    QCOMPARE(LanguageTool::tableFromBytes(R"({"good": "text"})").size(), size_t(1));
}

// Most rows are the nearest neighbours of rows in illFormedUtf8GivesEmptyTable_data(). C2 80
// follows C1 BF, E0 A0 80 follows E0 9F BF, ED 9F BF comes just before the first surrogate, and F4
// 8F BF BF just before F4 90 80 80. A limit that is off by one fails in one of the two tests.
void LanguageTest::wellFormedUtf8Edges_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("smallest two-byte") << QByteArray("\xc2\x80") << QStringLiteral("\u0080");
    QTest::newRow("smallest three-byte") << QByteArray("\xe0\xa0\x80") << QStringLiteral("\u0800");
    QTest::newRow("last before the surrogates") << QByteArray("\xed\x9f\xbf") << QStringLiteral("\ud7ff");
    QTest::newRow("first after the surrogates") << QByteArray("\xee\x80\x80") << QStringLiteral("\ue000");
    // A noncharacter is still a valid code point, so it has to be kept and not treated as an
    // error.
    QTest::newRow("noncharacter U+FFFF") << QByteArray("\xef\xbf\xbf") << QString(QChar(0xffff));
    // Code points above FFFF take two QChars, so the expected text is made from one UCS-4 unit and
    // has a size of 2.
    QTest::newRow("smallest four-byte") << QByteArray("\xf0\x90\x80\x80") << QString::fromUcs4(U"\U00010000", 1);
    QTest::newRow("largest code point") << QByteArray("\xf4\x8f\xbf\xbf") << QString::fromUcs4(U"\U0010ffff", 1);
    // The escapes combine to 10000 + 3D * 400 + 200 = 1F600, all in hex.
    QTest::newRow("escaped surrogate pair") << QByteArray("\\ud83d\\ude00") << QString::fromUcs4(U"\U0001f600", 1);
    QTest::newRow("Chinese") << QByteArray("\xe5\xbe\xaa\xe7\x8e\xaf") << QStringLiteral("循环");
}

void LanguageTest::wellFormedUtf8Edges()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    const LanguageTool::Table expected{{QStringLiteral("k"), text}};
    QCOMPARE(LanguageTool::tableFromBytes(QByteArray(R"({"k": ")") + value + QByteArray(R"("})")), expected);
    // A byte order mark before the object is allowed.
    QCOMPARE(LanguageTool::tableFromBytes(QByteArray("\xef\xbb\xbf{\"k\": \"") + value + QByteArray("\"}")), expected);
}

void LanguageTest::lookupIsExact()
{
    // The key "{}" is only in the Chinese table, so asking for it in English shows whether a
    // lookup falls back to the other language.
    useFixture(R"({"loop": "循环", "{}": "占位"})", R"({"loop": "Loop"})");
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("loop")), QStringLiteral("循环"));
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("loop")), QStringLiteral("Loop"));
    // No fallback to the other language, no case folding, no unknown codes.
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("{}")), QString());
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("Loop")), QString());
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("missing")), QString());
    QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("de"), QStringLiteral("loop")), QString());
    // An empty code is handled like any unknown one and gives an empty text.
    QCOMPARE(LanguageTool::getTranslateStr(QString(), QStringLiteral("loop")), QString());
}

void LanguageTest::reverseLookupEarlierKeyWins()
{
    // The two files list their keys in different orders, so the answer shows which table was
    // searched. "Same" belongs to both "third" and "first"; the English file has "third" earlier,
    // so that key wins although "first" leads in the Chinese file and in the alphabet.
    useFixture(R"({"first": "一", "second": "二", "third": "三", "blank": ""})",
               R"({"third": "Same", "first": "Same", "second": "Other", "blank": "Stop "})");
    // "cn" searches the English table, in file order.
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("cn"), QStringLiteral("Same")), keyNamed("third"));
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("cn"), QStringLiteral("Other")), keyNamed("second"));
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("cn"), QStringLiteral("same")), noKey);
    // The stored text is "Stop " with a blank at the end. Texts are compared whole, without
    // trimming, so "Stop" finds nothing.
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("cn"), QStringLiteral("Stop")), noKey);
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("cn"), QStringLiteral("一")), noKey);
    // Any other code searches the Chinese table.
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("en"), QStringLiteral("二")), keyNamed("second"));
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("de"), QStringLiteral("三")), keyNamed("third"));
    // An empty text can be found too: the result holds the key "blank" and is not the empty
    // optional.
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("en"), QString()), keyNamed("blank"));
    QCOMPARE(LanguageTool::findKeyByStr(QStringLiteral("en"), QStringLiteral("Same")), noKey);
}

void LanguageTest::resourceBaseRule()
{
    QTemporaryDir installed;
    QTemporaryDir bare;
    QTemporaryDir working;
    QVERIFY(installed.isValid() && bare.isValid() && working.isValid());
    writeLanguageFile(installed.path(), QStringLiteral("en"), R"({"loop": "Loop"})");

    // The first argument is the program's folder and the second the working folder. The program's
    // folder is taken if it has language files, and the working folder is the last resort.
    QCOMPARE(LanguageTool::resourceBaseFor(installed.path(), working.path()), installed.path());
    QCOMPARE(LanguageTool::resourceBaseFor(bare.path(), working.path()), working.path());
    QCOMPARE(LanguageTool::resourceBaseFor(QString(), working.path()), working.path());

    // A packaged program: <prefix>/bin/strider with <prefix>/share/strider/language/*.json.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString bin = prefix.path() + QStringLiteral("/bin");
    const QString shared = prefix.path() + QStringLiteral("/share/strider");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(shared + QStringLiteral("/language")));
    // The shared language folder exists here but is still empty. A folder alone is not enough; the
    // next steps add a file and the answer changes.
    QCOMPARE(LanguageTool::resourceBaseFor(bin, working.path()), working.path());
    writeLanguageFile(shared, QStringLiteral("cn"), R"({"loop": "循环"})");
    QCOMPARE(LanguageTool::resourceBaseFor(bin, working.path()), shared);
    // A slash at the end of the program's folder must not show up in the result, since the paths
    // are compared as strings.
    QCOMPARE(LanguageTool::resourceBaseFor(bin + QStringLiteral("/"), working.path()), shared);
    // Files beside the binary come first.
    writeLanguageFile(bin, QStringLiteral("en"), R"({"loop": "Loop"})");
    QCOMPARE(LanguageTool::resourceBaseFor(bin, working.path()), bin);

    // The tests run from the source folder; the test binary has no language/ beside it.
    QCOMPARE(LanguageTool::resource_path(QStringLiteral("language/cn.json")),
             QDir::current().filePath(QStringLiteral("language/cn.json")));
    // A base that has been set goes before the rule above. Setting an empty one returns to the
    // rule, as the last check shows.
    LanguageTool::setResourceBase(installed.path());
    QCOMPARE(LanguageTool::resource_path(QStringLiteral("language/en.json")),
             installed.path() + QStringLiteral("/language/en.json"));
    LanguageTool::setResourceBase(QString());
    QCOMPARE(LanguageTool::resource_path(QStringLiteral("x")), QDir::current().filePath(QStringLiteral("x")));
}

void LanguageTest::startLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("lan");

    // Index 0 of the language box is Chinese and 1 is English. Every Chinese locale starts with
    // "cn", whatever its territory, and other languages start with "en".
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << 0 << QStringLiteral("cn");
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << 0 << QStringLiteral("cn");
    QTest::newRow("zh_HK") << QStringLiteral("zh_HK") << 0 << QStringLiteral("cn");
    QTest::newRow("en_US") << QStringLiteral("en_US") << 1 << QStringLiteral("en");
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << 1 << QStringLiteral("en");
}

void LanguageTest::startLanguage()
{
    QFETCH(QString, locale);
    QFETCH(int, index);
    QFETCH(QString, lan);

    // Has to happen before the window is built, because the window picks its language while it is
    // being constructed.
    QLocale::setDefault(QLocale(locale));
    MainWindow w;
    QCOMPARE(formWidget<QComboBox>(w, "lanComboBox")->currentIndex(), index);
    QCOMPARE(formWidget<QComboBox>(w, "lanComboBox")->currentText(),
             index == 0 ? QStringLiteral("中文") : QStringLiteral("English"));
    QCOMPARE(w.language(), lan);

    const QString expected = LanguageTool::getTranslateStr(lan, QStringLiteral("connect_first"));
    // A missing key gives an empty text on both sides, and the comparison below would then pass
    // without proving anything.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(w.message(QStringLiteral("connect_first")), expected);

    // The captions and headers start in the language the box shows, not the form's.
    const auto text = [&lan](const char *key) { return LanguageTool::getTranslateStr(lan, QLatin1String(key)); };
    QCOMPARE(formWidget<QPushButton>(w, "Button_AddAction")->text(), text("button_add_action"));
    QCOMPARE(formWidget<QCheckBox>(w, "checkBox")->text(), text("loop"));
    QCOMPARE(formWidget<QTabWidget>(w, "tabWidget")->tabText(0), text("normal"));
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->model()->headerData(1, Qt::Horizontal).toString(),
             text("number"));
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->model()->headerData(2, Qt::Horizontal).toString(),
             text("duration"));
    QCOMPARE(formWidget<QPushButton>(w, "Button_OpenActionGroup")->toolTip().isEmpty(), false);
}

void LanguageTest::switchTurnsCaptionsEnglishAndBack()
{
    // A Chinese system: the window starts with the form's own captions.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    MainWindow w;
    // Taken before the language box is touched; the final check compares against this snapshot.
    const QMap<QString, QString> form = captions(w);

    // Chinese captions are already in place: choosing "中文" changes none of them.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(w.language(), QStringLiteral("cn"));
    QCOMPARE(captions(w), form);

    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(1);
    QCOMPARE(w.language(), QStringLiteral("en"));
    const QMap<QString, QString> english = captions(w);
    // Expected texts come from the loaded table, so rewording the language file does not break the
    // test.
    const auto en = [](const char *key) {
        return LanguageTool::getTranslateStr(QStringLiteral("en"), QLatin1String(key));
    };
    QCOMPARE(english.value(QStringLiteral("checkBox")), en("loop"));
    QCOMPARE(english.value(QStringLiteral("tab 0")), en("normal"));
    QCOMPARE(english.value(QStringLiteral("tab 1")), en("coordinate"));
    QCOMPARE(english.value(QStringLiteral("header 1")), en("number"));
    QCOMPARE(english.value(QStringLiteral("header 2")), en("duration"));

    // These five are listed by name because they are set from fixed keys. The other captions are
    // recognised by the Chinese text they show, through switchedCaptions().
    const QStringList fixed = {QStringLiteral("checkBox"), QStringLiteral("tab 0"), QStringLiteral("tab 1"),
                               QStringLiteral("header 1"), QStringLiteral("header 2")};
    int switched = 0;
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        const QString now = english.value(it.key());
        if (fixed.contains(it.key()) || switchedCaptions().contains(it.value())) {
            // A caption has to end up with a new text that is not empty; the check after it makes
            // sure that it did not just get another caption's Chinese text.
            QVERIFY2(!now.isEmpty() && now != it.value(), qPrintable(it.key() + QStringLiteral(": ") + now));
            QVERIFY2(!switchedCaptions().contains(now), qPrintable(it.key()));
            ++switched;
        } else {
            // Captions without an entry ("ID:1", "ms", numbers, pictures) stay.
            QVERIFY2(now == it.value(), qPrintable(it.key() + QStringLiteral(": ") + now));
        }
    }
    // 19 buttons, 8 x 2 direction labels, 5 other labels, the check box, 2 tabs, 2 headers.
    QCOMPARE(switched, 19 + 16 + 5 + 1 + 2 + 2);
    QCOMPARE(formWidget<QPushButton>(w, "Button_AddAction")->text(), en("button_add_action"));
    QCOMPARE(formWidget<QLabel>(w, "label_time_2")->text(), en("label_total_time"));

    // And back: every caption is the form's again, to the last blank.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(captions(w), form);
}

void LanguageTest::switchToSameLanguageKeepsCaptions()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    MainWindow w;
    // Goes to Chinese and back first, so that the snapshot holds the result of a real switch and
    // not only the captions from the start.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(1);
    const QMap<QString, QString> english = captions(w);
    // A combo box sends no change signal when its index stays the same, so repeating a language
    // has to be asked for directly. The setCurrentIndex(1) further down covers the way through the
    // box.
    w.languages().setLanguage(w.language());
    QCOMPARE(captions(w), english);
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(1);
    QCOMPARE(captions(w), english);
}

void LanguageTest::emptyTableBlanksFixedCaptionsOnly()
{
    // The Chinese bytes are not JSON and load as an empty table, while the English table is the
    // real one. The two checks below make sure of both before anything depends on them.
    useFixture("not a table", realFile(QStringLiteral("en")));
    QVERIFY(LanguageTool::cnList.empty());
    QVERIFY(!LanguageTool::enList.empty());

    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    MainWindow w;
    // The window starts in English, but the button captions in this snapshot are still Chinese:
    // they are found by their Chinese text, and the empty table has none. The last check of this
    // test pins that down.
    const QMap<QString, QString> form = captions(w);
    QVERIFY(!w.message(QStringLiteral("connect_first")).isEmpty());

    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(w.message(QStringLiteral("connect_first")), QString());
    // A missing text stays empty even when a value is given; the file name does not appear on its
    // own.
    QCOMPARE(w.message(QStringLiteral("delete_file_tip"), QStringLiteral("12.rob")), QString());
    // The captions with fixed keys take whatever the table gives, which is nothing, and so go
    // blank. The button and the label checked below are found by their text; that search fails,
    // and they keep what they show.
    QCOMPARE(formWidget<QCheckBox>(w, "checkBox")->text(), QString());
    QCOMPARE(formWidget<QTabWidget>(w, "tabWidget")->tabText(0), QString());
    QCOMPARE(formWidget<QTabWidget>(w, "tabWidget")->tabText(1), QString());
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->model()->headerData(1, Qt::Horizontal).toString(), QString());
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->model()->headerData(2, Qt::Horizontal).toString(), QString());
    QCOMPARE(formWidget<QPushButton>(w, "Button_AddAction")->text(),
             form.value(QStringLiteral("button Button_AddAction")));
    QCOMPARE(formWidget<QLabel>(w, "label_2")->text(), form.value(QStringLiteral("label label_2")));

    // With no Chinese table there is nothing to find the English captions by.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(1);
    // The blank caption recovers because its key is fixed and the old text plays no part.
    QCOMPARE(formWidget<QCheckBox>(w, "checkBox")->text(),
             LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("loop")));
    QCOMPARE(formWidget<QPushButton>(w, "Button_AddAction")->text(), QStringLiteral("添加动作"));
}

void LanguageTest::messageFillsPlaceholder()
{
    // "tail" is only in the English table, which the last check uses to show that a message does
    // not fall back to the other language.
    useFixture(R"({"delete_file_tip": "确定擦除 {} 吗？", "plain": "无占位"})",
               R"({"delete_file_tip": "Erase {} from the robot?", "plain": "No placeholder", "tail": "Saved to {}"})");
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    MainWindow w;
    const QString file = QStringLiteral("12.rob");
    QCOMPARE(w.message(QStringLiteral("delete_file_tip"), file), QStringLiteral("Erase 12.rob from the robot?"));
    QCOMPARE(w.message(QStringLiteral("tail"), file), QStringLiteral("Saved to 12.rob"));
    QCOMPARE(w.message(QStringLiteral("plain"), file), QStringLiteral("No placeholder"));
    QCOMPARE(w.message(QStringLiteral("plain")), QStringLiteral("No placeholder"));
    // An unknown key gives an empty message and the value is dropped.
    QCOMPARE(w.message(QStringLiteral("missing"), file), QString());
    // A value that itself looks like a placeholder is inserted as it stands.
    QCOMPARE(w.message(QStringLiteral("delete_file_tip"), QStringLiteral("{}")),
             QStringLiteral("Erase {} from the robot?"));
    // Without a value the placeholder is replaced by nothing, and the blanks on both sides of it
    // remain, hence the two in a row.
    QCOMPARE(w.message(QStringLiteral("delete_file_tip")), QStringLiteral("Erase  from the robot?"));

    // message() follows the box at once, in the same window and without loading the tables again.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(w.message(QStringLiteral("delete_file_tip"), file), QStringLiteral("确定擦除 12.rob 吗？"));
    QCOMPARE(w.message(QStringLiteral("tail"), file), QString());
}

// Creates the QApplication that the windows in these tests need.
QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
