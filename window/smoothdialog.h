#pragma once

#include <QDialog>

#include <functional>

#include "core/motion/smoothing.h"

class QComboBox;
class QLabel;
class QPushButton;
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

    // What the chosen parameters would do, shown under them and renewed as they change;
    // OK is taken only when ok.
    struct Check
    {
        bool ok = true;
        QString text;
    };
    using Checker = std::function<Check(const Motion::SmoothingParameters &)>;
    void setChecker(Checker checker);

private:
    QString message(const QString &key) const;
    void showCheck();

    std::function<QString(const QString &)> m_message;
    QSpinBox *m_stepsBox = nullptr;
    QComboBox *m_curveBox = nullptr;
    QLabel *m_checkLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    Checker m_checker;
};
