#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QSpinBox;

// The dialog of Set duration ("durationDialog"): one duration for every selected row.
class DurationDialog : public QDialog
{
    Q_OBJECT
public:
    // The table's duration cells take 1 ms to 3000000 ms; so does this.
    static constexpr int minDuration = 1;
    static constexpr int maxDuration = 3000000;

    DurationDialog(int selectedRows, std::int64_t current, std::function<QString(const QString &key)> message,
                   QWidget *parent = nullptr);

    std::int64_t duration() const;

private:
    QString message(const QString &key) const;

    std::function<QString(const QString &)> m_message;
    QSpinBox *m_durationBox = nullptr;
};
