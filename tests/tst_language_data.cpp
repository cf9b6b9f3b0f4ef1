// The shipped language files against the program's lookups and the form's captions.
#include <QMainWindow>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWidget>

#include "core/i18n/languageTool.h"
#include "engine/outcomemessages.h"
#include "window/tooltips.h"
#include "tests/support/captions.h"
// The generated form comes with the window's header (uic runs for the window library).
#include "ui_Strider.h"
#include "core/document/framedocument.h"
#include "window/frametablemodel.h"

namespace {

const QString sourceDir = QStringLiteral(STRIDER_SOURCE_DIR);

// The message keys the rest of the program is documented to use, whether or not a
// literal call to message() names them.
const QStringList documentedKeys = {
    // Why a robot among several failed, looked up by the reason's name.
    QStringLiteral("fleet_reason_NotConnected"),
    QStringLiteral("fleet_reason_OpenFailed"),
    QStringLiteral("fleet_reason_PortLost"),
    QStringLiteral("fleet_reason_NoReply"),
    QStringLiteral("fleet_reason_NotConfirmed"),
    QStringLiteral("fleet_reason_LineFailed"),
    QStringLiteral("fleet_reason_LeftOut"),
    QStringLiteral("fleet_reason_NotStarted"),
    QStringLiteral("fleet_reason_RobotError"),
    QStringLiteral("fleet_reason_SlotEmpty"),
    QStringLiteral("fleet_reason_NotErased"),
    QStringLiteral("fleet_reason_Cancelled"),
    QStringLiteral("fleet_reason_Stopped"),
    QStringLiteral("fleet_reason_Busy"),
    // The progress strip's texts, chosen by the task (values as %1, %2, %3).
    QStringLiteral("progress_download"),
    QStringLiteral("progress_upload"),
    QStringLiteral("progress_fetch"),
    QStringLiteral("loop"),
    QStringLiteral("normal"),
    QStringLiteral("coordinate"),
    QStringLiteral("number"),
    QStringLiteral("duration"),
    QStringLiteral("serial_erro"),
    QStringLiteral("serial_erro_tip"),
    QStringLiteral("disconnect"),
    QStringLiteral("connect_first"),
    QStringLiteral("read_offset_ok"),
    QStringLiteral("download_offset_ok"),
    QStringLiteral("download"),
    QStringLiteral("download_add_first"),
    QStringLiteral("download_success"),
    QStringLiteral("download_fail"),
    QStringLiteral("runonline"),
    QStringLiteral("add_action_first"),
    QStringLiteral("runonline_stop"),
    QStringLiteral("disconnect_to_stop"),
    QStringLiteral("runonline_over"),
    QStringLiteral("delete_tip"),
    QStringLiteral("delete_file_tip"),
    QStringLiteral("delete_file_success"),
    QStringLiteral("delete_file_fail"),
    QStringLiteral("delete_all_file_success"),
    QStringLiteral("open_file"),
    QStringLiteral("save_file"),
    QStringLiteral("choose_path_save"),
    QStringLiteral("save_file_success"),
    QStringLiteral("choose_path_open"),
    QStringLiteral("integrate_file"),
    QStringLiteral("open_file_fail"),
    QStringLiteral("open_file_fail_tip"),
    QStringLiteral("file_unreadable"),
    QStringLiteral("file_not_json"),
    QStringLiteral("file_no_actions"),
    QStringLiteral("file_bad_frame"),
    QStringLiteral("save_file_fail"),
    QStringLiteral("save_file_fail_tip"),
    QStringLiteral("sim_start_fail"),
};

const QStringList documentedValueKeys = {
    QStringLiteral("serial_erro_tip"), QStringLiteral("delete_file_tip"), QStringLiteral("open_file_fail_tip"),
    QStringLiteral("file_unreadable"), QStringLiteral("file_bad_frame"),  QStringLiteral("save_file_fail_tip"),
    QStringLiteral("sim_start_fail"),
};

struct SourceScan
{
    QSet<QString> keys;      // looked up by a literal key
    QSet<QString> valueKeys; // looked up with a value for the placeholder
    int files = 0;
};

SourceScan scanSources()
{
    // message("key"...), message(QStringLiteral("key")...), getTranslateStr(code, QStringLiteral("key"))
    static const QRegularExpression messageCall(QStringLiteral(
        "\\bmessage\\(\\s*(?:QStringLiteral|QLatin1String|QString)?\\(?\\s*\"([^\"]+)\"\\s*\\)?\\s*(,)?"));
    static const QRegularExpression translateCall(QStringLiteral("\\bgetTranslateStr\\([^;\"]*\"([^\"]+)\""));

    SourceScan scan;
    const QStringList folders = {QStringLiteral("app"), QStringLiteral("core"), QStringLiteral("engine"),
                                 QStringLiteral("window"), QStringLiteral("cli")};
    for (const QString &folder : folders) {
        QDirIterator it(sourceDir + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            ++scan.files;
            auto calls = messageCall.globalMatch(text);
            while (calls.hasNext()) {
                const auto match = calls.next();
                scan.keys.insert(match.captured(1));
                if (!match.captured(2).isEmpty())
                    scan.valueKeys.insert(match.captured(1));
            }
            auto translations = translateCall.globalMatch(text);
            while (translations.hasNext())
                scan.keys.insert(translations.next().captured(1));
        }
    }
    return scan;
}

QStringList keysOf(const LanguageTool::Table &table)
{
    QStringList keys;
    for (const auto &entry : table)
        keys << entry.first;
    return keys;
}

} // namespace

class LanguageDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void filesAreFlatObjectsWithTheSameKeys_data();
    void filesAreFlatObjectsWithTheSameKeys();
    void everyLookedUpKeyHasText();
    void placeholdersStandOnceWhereAValueIsFilled();
    void englishTextsHoldNoChinese();
    void captionEntriesMatchTheForm();
    void captionsSurviveARoundTrip();

private:
    SourceScan m_scan;
    QSet<QString> m_lookedUp;
};

void LanguageDataTest::initTestCase()
{
    LanguageTool::setResourceBase(sourceDir);
    LanguageTool::loadTables();
    QVERIFY(!LanguageTool::cnList.empty());
    QVERIFY(!LanguageTool::enList.empty());

    m_scan = scanSources();
    // Guards the scan itself: these calls exist in the link and task handlers.
    QVERIFY(m_scan.files > 5);
    QVERIFY2(m_scan.keys.contains(QStringLiteral("connect_first")), "the source scan found no message() calls");
    QVERIFY(m_scan.keys.contains(QStringLiteral("loop")));
    QVERIFY(m_scan.valueKeys.contains(QStringLiteral("delete_file_tip")));
    m_lookedUp = m_scan.keys;
    for (const QString &key : documentedKeys)
        m_lookedUp.insert(key);
    // The tooltips are looked up by keys made from the controls' names.
    for (const QString &key : toolTipKeys())
        m_lookedUp.insert(key);
    // So are the texts of the robot tasks' outcomes, from their table.
    for (const QString &key : OutcomeMessages::keys())
        m_lookedUp.insert(key);
}

void LanguageDataTest::filesAreFlatObjectsWithTheSameKeys_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("cn") << QStringLiteral("cn");
    QTest::newRow("en") << QStringLiteral("en");
}

void LanguageDataTest::filesAreFlatObjectsWithTheSameKeys()
{
    QFETCH(QString, code);
    const LanguageTool::Table &table = code == QLatin1String("cn") ? LanguageTool::cnList : LanguageTool::enList;

    QFile file(sourceDir + QStringLiteral("/language/") + code + QStringLiteral(".json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // One member per line, indented by four blanks, its value a string. Counting them
    // against the table also catches a key that stands twice (the parser keeps one).
    static const QRegularExpression member(
        QStringLiteral("^    \"(?:[^\"\\\\]|\\\\.)+\": \"(?:[^\"\\\\]|\\\\.)*\",?$"));
    int members = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("    ")) || line.startsWith(QLatin1Char('\t'))) {
            QVERIFY2(member.match(line).hasMatch(), qPrintable(line));
            ++members;
        }
    }
    QCOMPARE(size_t(members), table.size());

    QStringList mine = keysOf(table);
    QStringList other = keysOf(code == QLatin1String("cn") ? LanguageTool::enList : LanguageTool::cnList);
    mine.sort();
    other.sort();
    QCOMPARE(mine, other);
}

void LanguageDataTest::everyLookedUpKeyHasText()
{
    for (const QString &key : qAsConst(m_lookedUp)) {
        QVERIFY2(!LanguageTool::getTranslateStr(QStringLiteral("cn"), key).trimmed().isEmpty(), qPrintable(key));
        QVERIFY2(!LanguageTool::getTranslateStr(QStringLiteral("en"), key).trimmed().isEmpty(), qPrintable(key));
    }
}

void LanguageDataTest::placeholdersStandOnceWhereAValueIsFilled()
{
    QSet<QString> valueKeys = m_scan.valueKeys;
    for (const QString &key : documentedValueKeys)
        valueKeys.insert(key);
    for (const QString &key : OutcomeMessages::keys(true))
        valueKeys.insert(key);
    for (const auto *table : {&LanguageTool::cnList, &LanguageTool::enList}) {
        for (const auto &[key, text] : *table) {
            const int expected = valueKeys.contains(key) ? 1 : 0;
            QVERIFY2(text.count(QLatin1String("{}")) == expected, qPrintable(key + QStringLiteral(": ") + text));
        }
    }
}

void LanguageDataTest::englishTextsHoldNoChinese()
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    for (const auto &[key, text] : LanguageTool::enList)
        QVERIFY2(!chinese.match(text).hasMatch(), qPrintable(key + QStringLiteral(": ") + text));
}

void LanguageDataTest::captionEntriesMatchTheForm()
{
    QMainWindow window;
    Ui_Form form;
    form.setupUi(&window);

    QSet<QString> formCaptions;
    const auto buttons = window.findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        formCaptions.insert(button->text());
    const auto labels = window.findChildren<QLabel *>();
    for (QLabel *label : labels)
        formCaptions.insert(label->text());

    for (const QString &caption : switchedCaptions()) {
        QVERIFY2(formCaptions.contains(caption), qPrintable(QStringLiteral("not on the form: [") + caption + ']'));
        QVERIFY2(LanguageTool::findKeyByStr(QStringLiteral("en"), caption).has_value(),
                 qPrintable(QStringLiteral("no entry: [") + caption + ']'));
    }
    // An entry that nothing looks up by name is a caption entry: its Chinese text must
    // be a caption of the form exactly, or the switch can never find it.
    for (const auto &[key, text] : LanguageTool::cnList) {
        if (!m_lookedUp.contains(key))
            QVERIFY2(formCaptions.contains(text), qPrintable(key + QStringLiteral(": [") + text + ']'));
    }

    const auto cn = [](const char *key) {
        return LanguageTool::getTranslateStr(QStringLiteral("cn"), QLatin1String(key));
    };
    QCOMPARE(cn("loop"), form.checkBox->text());
    QCOMPARE(cn("normal"), form.tabWidget->tabText(0));
    QCOMPARE(cn("coordinate"), form.tabWidget->tabText(1));
    // The table's first headers are those of its model before any language switch.
    FrameDocument frames;
    FrameTableModel model(frames);
    QCOMPARE(cn("number"), model.headerData(1, Qt::Horizontal).toString());
    QCOMPARE(cn("duration"), model.headerData(2, Qt::Horizontal).toString());
}

void LanguageDataTest::captionsSurviveARoundTrip()
{
    // Chinese to English searches the Chinese table, English back to Chinese the English
    // one; an earlier entry with the same text would capture the caption on either way.
    for (const QString &caption : switchedCaptions()) {
        const auto key = LanguageTool::findKeyByStr(QStringLiteral("en"), caption);
        QVERIFY2(key.has_value(), qPrintable(caption));
        const QString english = LanguageTool::getTranslateStr(QStringLiteral("en"), *key);
        QVERIFY2(!english.isEmpty() && english != caption, qPrintable(caption));
        const auto back = LanguageTool::findKeyByStr(QStringLiteral("cn"), english);
        QVERIFY2(back.has_value(), qPrintable(english));
        QCOMPARE(LanguageTool::getTranslateStr(QStringLiteral("cn"), *back), caption);
    }
}

QTEST_MAIN(LanguageDataTest)
#include "tst_language_data.moc"
