/*
 * Asks for one duration in milliseconds. The constructor builds the row count label, the spin box
 * and the buttons, and the buttons end the dialog through QDialog's accept() and reject().
 * Captions pass through message(), and duration() reads the spin box as it stands at the time of
 * the call.
 */
#include "window/durationdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

DurationDialog::DurationDialog(int selectedRows, std::int64_t current, std::function<QString(const QString &)> message,
                               QWidget *parent)
    : QDialog(parent), m_message(std::move(message))
{
    setObjectName(QStringLiteral("durationDialog"));
    setWindowTitle(this->message(QStringLiteral("duration_title")));
    m_durationBox = new QSpinBox(this);
    m_durationBox->setObjectName(QStringLiteral("durationBox"));
    // Set before the value: a new QSpinBox covers 0 to 99 and would cut 500 down to 99.
    m_durationBox->setRange(minDuration, maxDuration);
    m_durationBox->setSuffix(QStringLiteral(" ms"));
    m_durationBox->setSingleStep(10);
    // Clamped while still 64 bits wide, so the cast to int cannot wrap: 5000000000 becomes 3000000
    // and 0 becomes 1.
    m_durationBox->setValue(int(std::clamp<std::int64_t>(current, minDuration, maxDuration)));
    auto *rows = new QLabel(this->message(QStringLiteral("duration_rows")).arg(selectedRows), this);
    rows->setObjectName(QStringLiteral("durationRowsLabel"));
    auto *form = new QFormLayout;
    form->addRow(this->message(QStringLiteral("duration_each")), m_durationBox);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rows);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("durationButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString DurationDialog::message(const QString &key) const
{
    // Calling an empty std::function throws, so without a lookup the key itself is the text.
    return m_message ? m_message(key) : key;
}

std::int64_t DurationDialog::duration() const
{
    return m_durationBox->value();
}
