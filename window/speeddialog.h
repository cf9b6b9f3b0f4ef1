#pragma once

#include <QDialog>
#include <QList>

#include <functional>

#include "core/document/actioninfo.h"

class QDoubleSpinBox;
class QLabel;

// The speed change's dialog ("speedDialog"): a factor from 0.25 to 4 for the selected
// rows, with presets, and their total time before and after.
class SpeedDialog : public QDialog
{
    Q_OBJECT
public:
    SpeedDialog(const QList<ActionInfo> &selectedFrames, std::function<QString(const QString &key)> message,
                QWidget *parent = nullptr);

    double factor() const;

    // Says what the factor does to the servos' pace, under the totals and renewed as the
    // factor changes.
    using PaceText = std::function<QString(double factor)>;
    void setPaceText(PaceText pace);

private:
    QString message(const QString &key) const;
    void showTotals();

    QList<ActionInfo> m_frames;
    std::function<QString(const QString &)> m_message;
    QDoubleSpinBox *m_factorBox = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_paceLabel = nullptr;
    PaceText m_pace;
};
