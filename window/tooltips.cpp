#include "window/tooltips.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QRegularExpression>
#include <QWidget>

#include <vector>

#include "core/i18n/languageTool.h"

namespace {

// Controls that stand once on the form; the key of each is "tip_" and its object name.
const char *const kSingleControls[] = {
    "Button_AddAction",
    "Button_UpdateAction",
    "Button_InsertAction",
    "Button_MoveUpAction",
    "Button_MoveDownAction",
    "Button_DelectAction",
    "Button_DelectAllAction",
    "Button_AddAction_2",
    "Button_ReadDeviation",
    "Button_DownloadDeviation",
    "Button_ReSetServos",
    "Button_OpenActionGroup",
    "Button_SaveActionGroup",
    "Button_TandemActionGroup",
    "Button_Download",
    "Button_DelectSingle",
    "Button_AllDelect",
    "Button_RunAction",
    "Button_StopAction",
    "Button_Run",
    "checkBox",
    "groupBtn",
    "SpinBox_angleoffset",
    "lineEdit_time",
    "lanComboBox",
    "serialComboBox",
    "comboBox_action",
};

// Controls that come in numbered families share one text.
struct Family
{
    // Anchored at both ends, so "slider_servo1" matches but "slider_servo10" does not.
    QRegularExpression name;
    QString key;
};

const std::vector<Family> &families()
{
    // Built on the first call and kept, so the patterns are not constructed anew for each widget.
    static const std::vector<Family> list = {
        {QRegularExpression(QStringLiteral("^slider_servo[1-8]$")), QStringLiteral("tip_slider_servo")},
        {QRegularExpression(QStringLiteral("^doubleSpinBox_servo[1-8]$")), QStringLiteral("tip_doubleSpinBox_servo")},
        {QRegularExpression(QStringLiteral("^slider_deviation[1-8]$")), QStringLiteral("tip_slider_deviation")},
        {QRegularExpression(QStringLiteral("^doubleSpinBox_leg[FB][LR]_X$")), QStringLiteral("tip_leg_X")},
        {QRegularExpression(QStringLiteral("^doubleSpinBox_leg[FB][LR]_Y$")), QStringLiteral("tip_leg_Y")},
        {QRegularExpression(QStringLiteral("^doubleSpinBox_leg[FB][LR]_Z$")), QStringLiteral("tip_leg_Z")},
    };
    return list;
}

// The caption keys of the direction letters beside the servo spin boxes.
const char *const kDirections[] = {"label_up", "label_down", "label_front", "label_back"};

const QString kLanguages[] = {QStringLiteral("cn"), QStringLiteral("en")};

// Shared by the lookup and the key list, so both form the key alike: "checkBox" becomes
// "tip_checkBox".
QString singleKey(const char *objectName)
{
    return QStringLiteral("tip_") + QLatin1String(objectName);
}

} // namespace

// Returns the first match, so a label listed by name never gets as far as the caption comparison.
// A family returns its shared key: "doubleSpinBox_legFL_X" gives "tip_leg_X".
QString toolTipKey(const QWidget *widget)
{
    const QString name = widget->objectName();
    // Unnamed widgets stop here, so a direction letter needs some object name even though it is
    // recognised by its caption.
    if (name.isEmpty())
        return {};
    for (const char *single : kSingleControls) {
        if (name == QLatin1String(single))
            return singleKey(single);
    }
    for (const Family &family : families()) {
        if (family.name.match(name).hasMatch())
            return family.key;
    }
    // The letters switch language with the window, so either language's caption counts.
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QString text = label->text();
        // Leaving here keeps an empty label from matching a caption that is itself empty.
        if (text.isEmpty())
            return {};
        for (const char *direction : kDirections) {
            const QString key = QLatin1String(direction);
            for (const QString &lang : kLanguages) {
                const QString caption = LanguageTool::getTranslateStr(lang, key);
                // If two directions had the same caption, the one earlier in kDirections would
                // win.
                if (text == caption)
                    return QStringLiteral("tip_") + key;
            }
        }
    }
    return {};
}

QStringList toolTipKeys()
{
    QStringList keys;
    for (const char *single : kSingleControls)
        keys << singleKey(single);
    // A family adds one key however many widgets it covers: the eight servo sliders share
    // "tip_slider_servo".
    for (const Family &family : families())
        keys << family.key;
    for (const char *direction : kDirections)
        keys << QStringLiteral("tip_") + QLatin1String(direction);
    return keys;
}

void applyToolTips(QWidget *form, const QString &lang)
{
    const auto widgets = form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QString key = toolTipKey(widget);
        if (key.isEmpty())
            continue;
        QString tip = LanguageTool::getTranslateStr(lang, key);
        // A number field names the values it takes.
        if (const auto *box = qobject_cast<const QSpinBox *>(widget))
            tip += QLatin1Char('\n') + LanguageTool::getTranslateStr(lang, QStringLiteral("value_range_tip"))
                                           .arg(box->minimum())
                                           .arg(box->maximum());
        else if (const auto *box = qobject_cast<const QDoubleSpinBox *>(widget))
            tip += QLatin1Char('\n') + LanguageTool::getTranslateStr(lang, QStringLiteral("value_range_tip"))
                                           .arg(QLocale::c().toString(box->minimum(), 'f', box->decimals()))
                                           .arg(QLocale::c().toString(box->maximum(), 'f', box->decimals()));
        widget->setToolTip(tip);
    }
}
