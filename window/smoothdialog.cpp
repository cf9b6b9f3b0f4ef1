/*
 * Lets the user choose a step count and an easing curve, and hands them out as smoothing
 * parameters. An optional checker judges the current choice whenever either control changes; its
 * verdict fills the label under the form and decides whether OK can be pressed. The caller
 * supplies the translation function, and may set the checker after construction.
 */
#include "window/smoothdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

SmoothDialog::SmoothDialog(int selectedRows, std::function<QString(const QString &)> message, QWidget *parent)
    : QDialog(parent), m_message(std::move(message))
{
    using namespace Motion;
    setObjectName(QStringLiteral("smoothDialog"));
    // The constructor's parameter hides the method of the same name, hence this-> here and below.
    setWindowTitle(this->message(QStringLiteral("smooth_title")));
    const SmoothingParameters defaults;

    m_stepsBox = new QSpinBox(this);
    m_stepsBox->setObjectName(QStringLiteral("stepsBox"));
    m_stepsBox->setRange(SmoothingLimits::minSteps, SmoothingLimits::maxSteps);
    m_stepsBox->setValue(defaults.steps);
    m_curveBox = new QComboBox(this);
    m_curveBox->setObjectName(QStringLiteral("curveBox"));
    for (const Easing easing : allEasings) {
        QString text;
        switch (easing) {
        case Easing::Linear:
            text = this->message(QStringLiteral("curve_linear"));
            break;
        case Easing::InOutSine:
            text = this->message(QStringLiteral("curve_in_out_sine"));
            break;
        case Easing::InOutQuad:
            text = this->message(QStringLiteral("curve_in_out_quad"));
            break;
        case Easing::InOutCubic:
            text = this->message(QStringLiteral("curve_in_out_cubic"));
            break;
        case Easing::OutBack:
            text = this->message(QStringLiteral("curve_out_back"));
            break;
        }
        // The enum value travels as item data, so parameters() depends neither on the order of the
        // entries nor on their language.
        m_curveBox->addItem(text, int(easing));
    }
    m_curveBox->setCurrentIndex(m_curveBox->findData(int(defaults.easing)));

    auto *rows = new QLabel(this->message(QStringLiteral("smooth_rows")).arg(selectedRows), this);
    rows->setObjectName(QStringLiteral("smoothRowsLabel"));
    rows->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(this->message(QStringLiteral("smooth_steps")), m_stepsBox);
    form->addRow(this->message(QStringLiteral("smooth_curve")), m_curveBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("smoothButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_checkLabel = new QLabel(this);
    m_checkLabel->setObjectName(QStringLiteral("smoothCheckLabel"));
    m_checkLabel->setWordWrap(true);
    m_checkLabel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rows);
    layout->addLayout(form);
    layout->addWidget(m_checkLabel);
    layout->addWidget(buttons);
    // Connected last: setting the start values above must not call showCheck(), which needs the
    // label and the OK button.
    connect(m_stepsBox, qOverload<int>(&QSpinBox::valueChanged), this, &SmoothDialog::showCheck);
    connect(m_curveBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &SmoothDialog::showCheck);
}

// Checks at once, so that the start values are judged before the user changes anything.
void SmoothDialog::setChecker(Checker checker)
{
    m_checker = std::move(checker);
    showCheck();
}

void SmoothDialog::showCheck()
{
    // Without a checker the default Check applies: it is ok and has no text, so the label stays
    // hidden and OK enabled.
    const Check check = m_checker ? m_checker(parameters()) : Check{};
    m_checkLabel->setText(check.text);
    m_checkLabel->setVisible(!check.text.isEmpty());
    m_checkLabel->setStyleSheet(check.ok ? QString() : QStringLiteral("color: #c00000;"));
    m_okButton->setEnabled(check.ok);
}

QString SmoothDialog::message(const QString &key) const
{
    // Without a translation function the key itself is shown.
    return m_message ? m_message(key) : key;
}

Motion::SmoothingParameters SmoothDialog::parameters() const
{
    Motion::SmoothingParameters p;
    p.steps = m_stepsBox->value();
    // Turns the item data back into the enum value stored when the box was filled.
    p.easing = Motion::Easing(m_curveBox->currentData().toInt());
    return p;
}
