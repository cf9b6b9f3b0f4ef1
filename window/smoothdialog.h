#pragma once

#include <QDialog>

#include <functional>

#include "core/motion/smoothing.h"

class QComboBox;
class QSpinBox;

// The smoothing's dialog ("smoothDialog"): how many steps each move into a selected row
// becomes, and the curve they follow.
class SmoothDialog : public QDialog
{
    Q_OBJECT
public:
    SmoothDialog(int selectedRows, std::function<QString(const QString &key)> message, QWidget *parent = nullptr);

    // The steps and curve chosen, with the servo panel's ranges.
    Motion::SmoothingParameters parameters() const;

private:
    QString message(const QString &key) const;

    std::function<QString(const QString &)> m_message;
    QSpinBox *m_stepsBox = nullptr;
    QComboBox *m_curveBox = nullptr;
};
