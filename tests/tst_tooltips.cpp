// The tooltips of the window's controls: one for every control in both languages, the
// direction letters explained by the letter they show, and the shortcuts named.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/i18n/languageTool.h"
#include "window/tooltips.h"
#include "window/components.h"

namespace {

// One match is enough, so mixed text counts as Chinese. The first range also takes in Chinese
// punctuation from U+3000 and the second the full-width forms: a lone full-width bracket, U+FF08,
// already makes an English tooltip fail.
bool hasChinese(const QString &text)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return chinese.match(text).hasMatch();
}

// Each cast also accepts derived classes and gives null for other types. Labels and tables are no
// controls here, so the tests look at theirs by name.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const SwitchButton *>(w);
}

// Parts that Qt builds inside a control of its own (the text field of a spin box, scroll
// bars, the table's corner button, the tab bar's arrows): hovering them shows the tooltip
// of the control around them.
bool isQtPart(const QWidget *w)
{
    // A control without an object name is taken for a Qt part and goes unchecked, so a control
    // must be named for its tooltip to be tested.
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return true;
    // The walk begins at the parent and goes up to the window, so a button at any depth inside a
    // tab bar is found, while the tab bar itself is not judged by it.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QTabBar *>(p))
            return true;
    }
    return false;
}

// Expected texts are read from the language table rather than written out, so rewording a tip in
// the table does not break the comparisons.
QString tip(const QString &lang, const char *key)
{
    return LanguageTool::getTranslateStr(lang, QLatin1String(key));
}

} // namespace

// Every test builds its own MainWindow, so the tests share nothing but the language tables that
// initTestCase() loads. A slot ending in _data fills the rows for the test of the same name, which
// then runs once per row.
class ToolTipsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void everyControlHasOneInEachLanguage_data();
    void everyControlHasOneInEachLanguage();
    void directionLettersExplained_data();
    void directionLettersExplained();
    void shortcutsNamed_data();
    void shortcutsNamed();
    void otherTooltipsLeftAlone();
    void buttonPicturesStayOffTheirTooltips_data();
    void buttonPicturesStayOffTheirTooltips();
};

void ToolTipsTest::initTestCase()
{
    // The base directory has to be set before loadTables(), which reads the tables. Should one of
    // the checks below fail, QTest runs none of the tests.
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
    QVERIFY(!LanguageTool::cnList.empty());
    QVERIFY(!LanguageTool::enList.empty());
}

void ToolTipsTest::everyControlHasOneInEachLanguage_data()
{
    QTest::addColumn<QString>("lang");
    // The language to switch away from, in each row the opposite of "lang".
    QTest::addColumn<QString>("before");
    QTest::newRow("cn") << QStringLiteral("cn") << QStringLiteral("en");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("cn");
}

void ToolTipsTest::everyControlHasOneInEachLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QString, before);

    MainWindow w;
    // A switch replaces every text of the other language.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(before == QLatin1String("cn") ? 0 : 1);
    // Index 0 is Chinese and 1 is English. A combo box signals only a real change, so going
    // through the other language first guarantees a switch whichever language the window started
    // in: row "cn" selects 1, then 0.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(lang == QLatin1String("cn") ? 0 : 1);

    QStringList checked;
    const auto widgets = w.findChildren<QWidget *>();
    // findChildren() goes through the whole object tree, so controls on hidden pages are checked
    // as well.
    for (QWidget *widget : widgets) {
        if (!isControl(widget) || isQtPart(widget))
            continue;
        const QString text = widget->toolTip();
        const QString where = widget->objectName() + QStringLiteral(": [") + text + QLatin1Char(']');
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where));
        // The comparison works both ways: a Chinese tooltip must contain Chinese, and an English
        // one must contain none.
        QVERIFY2(hasChinese(text) == (lang == QLatin1String("cn")), qPrintable(where));
        checked << widget->objectName();
    }
    // One of each kind, so that a filter gone wrong cannot pass by checking nothing.
    for (const char *name :
         {"Button_Run", "Button_AddAction_2", "groupBtn", "lanComboBox", "serialComboBox", "comboBox_action",
          "checkBox", "lineEdit_time", "SpinBox_angleoffset", "slider_servo5", "doubleSpinBox_servo8",
          "slider_deviation1", "doubleSpinBox_legBR_Z", "doubleSpinBox_legFL_Y"})
        QVERIFY2(checked.contains(QLatin1String(name)), name);

    // The loop proves only that a text of the right language is there; these lines prove that it
    // is the right text. connectImg is a label, which the loop passes over, and slider_deviation3
    // takes a key without its number.
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->toolTip(), tip(lang, "tip_Button_Run"));
    QCOMPARE(formWidget<QLabel>(w, "connectImg")->toolTip(), tip(lang, "tip_connectImg"));
    QCOMPARE(formWidget<QComboBox>(w, "comboBox_action")->toolTip(), tip(lang, "tip_comboBox_action"));
    QCOMPARE(formWidget<DevSlider>(w, "slider_deviation3")->toolTip(), tip(lang, "tip_slider_deviation"));
    // A number field names its range too.
    auto *legBox = formWidget<SpinBox>(w, "doubleSpinBox_legFR_X");
    // The expected text is the tip, a line break and the range. Both limits are written with the
    // box's own number of decimals and a dot as decimal mark: with two decimals, a minimum of -5
    // reads "-5.00".
    QCOMPARE(legBox->toolTip(), tip(lang, "tip_leg_X") + QLatin1Char('\n') +
                                    tip(lang, "value_range_tip")
                                        .arg(QLocale::c().toString(legBox->minimum(), 'f', legBox->decimals()))
                                        .arg(QLocale::c().toString(legBox->maximum(), 'f', legBox->decimals())));
}

void ToolTipsTest::directionLettersExplained_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("languageIndex");
    QTest::newRow("cn") << QStringLiteral("cn") << 0;
    QTest::newRow("en") << QStringLiteral("en") << 1;
}

void ToolTipsTest::directionLettersExplained()
{
    QFETCH(QString, lang);
    QFETCH(int, languageIndex);

    MainWindow w;
    // 1 - languageIndex is the other language, so the next line is a real change: for English, 0
    // and then 1.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(1 - languageIndex);
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(languageIndex);
    applyToolTips(&w, lang);

    const char *const directions[] = {"label_up", "label_down", "label_front", "label_back"};
    int letters = 0;
    const auto labels = w.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        for (const char *direction : directions) {
            // Labels are recognised by the letter they show, not by their name. Were two
            // directions to share a letter, one label would be counted twice and the total of 16
            // would be missed.
            if (label->text() != tip(lang, direction))
                continue;
            ++letters;
            const QString text = label->toolTip();
            QCOMPARE(text, tip(lang, qPrintable(QStringLiteral("tip_") + QLatin1String(direction))));
            // The explanation starts with the letter it explains.
            QVERIFY2(text.startsWith(label->text()), qPrintable(label->objectName() + QStringLiteral(": ") + text));
        }
    }
    // Two letters beside each of the eight servo boxes.
    QCOMPARE(letters, 16);
    // The checks above take both sides from the table; these fixed English letters also tie
    // particular labels to their direction.
    if (lang == QLatin1String("en")) {
        QCOMPARE(formWidget<QLabel>(w, "label_servoR_6")->text(), QStringLiteral("U"));
        QVERIFY(formWidget<QLabel>(w, "label_servoR_6")->toolTip().startsWith(QLatin1String("U = up")));
        QCOMPARE(formWidget<QLabel>(w, "label_servoL_5")->text(), QStringLiteral("B"));
        QVERIFY(formWidget<QLabel>(w, "label_servoL_5")->toolTip().startsWith(QLatin1String("B = back")));
    }
}

void ToolTipsTest::shortcutsNamed_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("shortcut");

    const struct
    {
        const char *button;
        QKeySequence shortcut;
    } rows[] = {
        {"Button_OpenActionGroup", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Button_SaveActionGroup", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Button_DelectAction", QKeySequence(Qt::Key_Delete)},
        {"Button_MoveUpAction", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {"Button_MoveDownAction", QKeySequence(Qt::CTRL | Qt::Key_Down)},
    };
    // Five buttons in two languages give ten rows, named like "cn Button_SaveActionGroup".
    for (const char *lang : {"cn", "en"}) {
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(lang), QLatin1String(row.button))))
                << QString::fromLatin1(lang) << QString::fromLatin1(row.button) << row.shortcut;
    }
}

void ToolTipsTest::shortcutsNamed()
{
    QFETCH(QString, lang);
    QFETCH(QString, button);
    QFETCH(QKeySequence, shortcut);

    MainWindow w;
    applyToolTips(&w, lang);
    auto *control = w.findChild<QAbstractButton *>(button);
    QVERIFY(control);
    const QString text = control->toolTip();

    // The shortcut stands in brackets at the end and reads back as the same keys.
    static const QRegularExpression bracketed(QStringLiteral("[(（]([^()（）]+)[)）]$"));
    // The pattern takes ASCII and full-width brackets and is tied to the end of the text, so
    // earlier brackets are ignored: "Save (Ctrl+S)" yields "Ctrl+S".
    const QRegularExpressionMatch match = bracketed.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    // Comparing key sequences instead of strings lets the spelling vary: "Del" and "Delete" both
    // read as the Delete key.
    QCOMPARE(QKeySequence::fromString(match.captured(1), QKeySequence::PortableText), shortcut);
}

void ToolTipsTest::otherTooltipsLeftAlone()
{
    MainWindow w;
    const QString own = QStringLiteral("Seconds of the whole group");
    formWidget<QLabel>(w, "label_TotalTime")->setToolTip(own);
    applyToolTips(&w, QStringLiteral("en"));
    QCOMPARE(formWidget<QLabel>(w, "label_TotalTime")->toolTip(), own);
    // An empty key marks a widget that has no tip of its own in the table, which is why
    // applyToolTips() must leave its text as it was.
    QVERIFY(toolTipKey(formWidget<QLabel>(w, "label_TotalTime")).isEmpty());
    // The table says how a frame is loaded: its own text, not one of the controls' tips.
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->toolTip(), w.message(QStringLiteral("table_load_tip")));
}

void ToolTipsTest::buttonPicturesStayOffTheirTooltips_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("online run") << QStringLiteral("Button_Run");
    QTest::newRow("orange button") << QStringLiteral("Button_Download");
}

void ToolTipsTest::buttonPicturesStayOffTheirTooltips()
{
    QFETCH(QString, button);
    MainWindow w;
    applyToolTips(&w, QStringLiteral("en"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *control = w.findChild<QWidget *>(button);
    QVERIFY(control);

    // A button's style sheet without a selector would style its tooltip too.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
    // Sending the event directly opens the tooltip without moving the mouse or waiting for the
    // hover delay.
    QApplication::sendEvent(control, &hover);
    QWidget *shown = nullptr;
    // The tooltip may appear a little later, so the search repeats until a window is found, and
    // the assignment keeps the pointer for the picture below. QTipLabel is a private class of Qt,
    // hence the search by class name.
    QTRY_VERIFY((shown = [] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->inherits("QTipLabel") && window->isVisible())
                return window;
        }
        return static_cast<QWidget *>(nullptr);
    }()));
    // The picture must be taken before hideText(), after which the tooltip window may be gone.
    const QImage image = shown->grab().toImage();
    QToolTip::hideText();

    int orange = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Orange is strong red, middling green and little blue: (255, 165, 0) counts, while
            // yellow (255, 255, 0) has too much green.
            if (c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 80)
                ++orange;
        }
    }
    // Less than one pixel in a hundred may be orange: of 200 x 30 = 6000 pixels, 59 pass and 60
    // fail. An empty picture fails too, as 0 is not less than 0.
    QVERIFY2(orange * 100 < image.width() * image.height(),
             qPrintable(QStringLiteral("%1 of %2 pixels orange").arg(orange).arg(image.width() * image.height())));
}

QTEST_MAIN(ToolTipsTest)
#include "tst_tooltips.moc"
