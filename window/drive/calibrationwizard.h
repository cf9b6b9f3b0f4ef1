#pragma once

#include <QList>
#include <QString>
#include <QWizard>

#include <array>
#include <functional>

class CalibrationStore;
class LanguageController;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class RobotSession;

// The calibration guide: reads the robot's offsets, stands it straight, then leg by leg shows
// what straight looks like and lets the user nudge each servo's offset with the robot moving
// live; compares mirror partners; and at the end saves the offsets on the robot, reads them
// back to confirm, and keeps a copy on the computer under the robot's name. Cancel on any page
// puts back the offsets the robot had before.
class CalibrationWizard : public QWizard
{
    Q_OBJECT
public:
    static constexpr int offsetLimit = 100; // as the servo panel's deviation sliders

    CalibrationWizard(RobotSession &session, const LanguageController &language, CalibrationStore &store,
                      QWidget *parent = nullptr);

    // Eight offsets and the angle offset, as set now; empty until read.
    QList<int> offsets() const { return m_current; }
    QList<int> offsetsBefore() const { return m_before; }
    bool hasRead() const { return !m_before.isEmpty(); }
    // The offset box of a servo (1..8), on its leg's page.
    QSpinBox *offsetBox(int servo) const { return m_boxes[std::size_t(servo - 1)]; }
    // The difference in degrees between the mirror partners of each pair as the offsets are now.
    static double partnerDifference(const QList<int> &offsets, int leftServo, int rightServo);

    void accept() override;
    void reject() override;

Q_SIGNALS:
    // The offsets were saved on the robot, read back equal, and kept on the computer.
    void saved(const QString &robotName);

private:
    void buildPages();
    void offsetsRead(const QList<int> &values);
    void setOffset(int servo, int value);
    void fillSymmetry();
    void saveFinished(bool saved);
    void retranslate();
    QString legTitle(int leg) const;
    // The status lines keep how their texts are made, so that a switch of language says them again.
    void setReadStatus(std::function<QString()> text);
    void setSaveStatus(std::function<QString()> text);
    QString pairName(int pair) const;

    RobotSession &m_session;
    const LanguageController &m_language;
    CalibrationStore &m_store;
    QList<int> m_before;
    QList<int> m_current;
    std::array<QSpinBox *, 8> m_boxes{};
    QLabel *m_readStatus = nullptr;
    QTableWidget *m_symmetry = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_saveStatus = nullptr;
    std::function<QString()> m_readStatusText;
    std::function<QString()> m_saveStatusText;
    enum class Saving { No, Saving, Confirming } m_saving = Saving::No;
};
