/*
 * Asks for a speed factor and shows the selected frames' total time before and after it. The new
 * total is found by applying the factor to the dialog's own copy of the frames, so nothing outside
 * changes; the caller reads factor() and makes the edit itself. Each change of the factor box,
 * typed or by preset, runs showTotals(), which also renews the optional pace text.
 */
#include "window/speeddialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/document/actiondocument.h"
#include "core/motion/speed.h"

SpeedDialog::SpeedDialog(const QList<ActionInfo> &selectedFrames, std::function<QString(const QString &)> message,
                         QWidget *parent)
    : QDialog(parent), m_frames(selectedFrames), m_message(std::move(message))
{
    setObjectName(QStringLiteral("speedDialog"));
    setWindowTitle(this->message(QStringLiteral("speed_title")));

    m_factorBox = new QDoubleSpinBox(this);
    m_factorBox->setObjectName(QStringLiteral("factorBox"));
    m_factorBox->setRange(Motion::SpeedLimits::minFactor, Motion::SpeedLimits::maxFactor);
    m_factorBox->setDecimals(2);
    m_factorBox->setSingleStep(0.25);
    m_factorBox->setSuffix(QStringLiteral("×"));
    m_factorBox->setValue(1.0);
    auto *factorRow = new QHBoxLayout;
    factorRow->addWidget(m_factorBox, 1);
    for (const double preset : {0.5, 2.0}) {
        auto *button = new QPushButton(QString::number(preset) + QStringLiteral("×"), this);
        // The point is taken out of the name: 0.5 gives speedPreset05 and 2.0 gives speedPreset2.
        button->setObjectName(QStringLiteral("speedPreset") + QString::number(preset).remove(QLatin1Char('.')));
        // Push buttons in a dialog are auto-default by default, and Enter could then press a
        // preset instead of OK.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, preset] { m_factorBox->setValue(preset); });
        factorRow->addWidget(button);
    }
    auto *hint = new QLabel(this->message(QStringLiteral("speed_hint")), this);
    hint->setWordWrap(true);
    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("speedTotalLabel"));
    auto *form = new QFormLayout;
    form->addRow(this->message(QStringLiteral("speed_factor")), factorRow);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(m_totalLabel);
    m_paceLabel = new QLabel(this);
    m_paceLabel->setObjectName(QStringLiteral("speedPaceLabel"));
    m_paceLabel->setWordWrap(true);
    m_paceLabel->hide();
    layout->addWidget(m_paceLabel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("speedButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Connected after the box got its start value and the labels exist, since showTotals() writes
    // to them. The first totals are therefore asked for by hand.
    connect(m_factorBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SpeedDialog::showTotals);
    showTotals();
}

QString SpeedDialog::message(const QString &key) const
{
    return m_message ? m_message(key) : key;
}

void SpeedDialog::setPaceText(PaceText pace)
{
    m_pace = std::move(pace);
    // The constructor's totals were made without a pace text, so they are renewed here.
    showTotals();
}

double SpeedDialog::factor() const
{
    return m_factorBox->value();
}

void SpeedDialog::showTotals()
{
    // The copy holds just the selected frames, so its rows are numbered from 0 whatever their
    // place in the document.
    QList<int> rows;
    for (int row = 0; row < m_frames.size(); ++row)
        rows << row;
    const Motion::SpeedResult changed = Motion::changeSpeed(m_frames, rows, factor());
    // Both totals go into one arg() call, so a percent sign in the first is not taken for a
    // placeholder. A change that is not ok shows a dash as the new total.
    m_totalLabel->setText(
        message(QStringLiteral("speed_total"))
            .arg(totalDurationText(m_frames), changed.ok() ? totalDurationText(changed.frames) : QStringLiteral("—")));
    const QString pace = m_pace ? m_pace(factor()) : QString();
    m_paceLabel->setText(pace);
    m_paceLabel->setVisible(!pace.isEmpty());
}
