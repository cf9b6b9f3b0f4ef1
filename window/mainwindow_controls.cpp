// The servo position panel, the calibration controls and the coordinate mode: every
// change of these controls is written to the robot at once as one statement.
#include "window/mainwindow.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <array>

#include "window/components.h"
#include "core/console/statements.h"

namespace {

constexpr int servoCount = ActionInfo::servoCount;
constexpr int resetPosition = 1500;
// A servo and its mirror partner always sum to this: v on one side is 3000 - v on the other.
constexpr int mirrorSum = 3000;

// The servo (1 to 8) named by the last character of a control's object name; 0 when none.
int servoNumber(const QString &name)
{
    if (name.isEmpty())
        return 0;
    const int n = name.at(name.size() - 1).digitValue();
    return n >= 1 && n <= servoCount ? n : 0;
}

int mirrorPartner(int servo)
{
    return servo <= servoCount / 2 ? servo + servoCount / 2 : servo - servoCount / 2;
}

} // namespace

void MainWindow::sliderServoValuechange(const QString &name)
{
    const int n = servoNumber(name);
    if (n == 0)
        return;
    QSlider *slider = sliderServos.at(n - 1);

    if (name.contains(QStringLiteral("slider"))) {
        textServos.at(n - 1)->setValue(slider->value());
    } else {
        // A changed slider runs this rule again, nested, before we go on.
        slider->setValue(static_cast<int>(textServos.at(n - 1)->value()));
    }

    if (groupBtn->state)
        sliderServos.at(mirrorPartner(n) - 1)->setValue(mirrorSum - slider->value());

    const QString statement = Console::setServo(n, slider->value());
    if (statement != send_data_old) {
        m_session->setServo(n, slider->value());
        send_data_old = statement;
    }
}

void MainWindow::resetServos()
{
    for (int n = 1; n <= servoCount; ++n) {
        QSlider *slider = sliderServos.at(n - 1);
        slider->setValue(resetPosition);
        const QString statement = Console::setServo(n, slider->value());
        if (statement != send_data_old) {
            m_session->setServo(n, slider->value());
            send_data_old = statement;
        }
    }
}

void MainWindow::sliderDevValuechange(const QString &name)
{
    const int n = servoNumber(name);
    if (n == 0)
        return;
    const int value = sliderDev.at(n - 1)->value();
    textDev.at(n - 1)->setText(QString::number(value));
    m_session->setOffset(n, value);
}

void MainWindow::set_angleoffset(int value)
{
    if (value == angleoffset_last)
        return;
    m_session->setAngleOffset(value);
    angleoffset_last = value;
}

void MainWindow::read_change_ui(const QList<int> &values)
{
    if (values.size() < servoCount)
        return;
    std::array<int, servoCount> positions{};
    for (int i = 0; i < servoCount; ++i) {
        sliderServos.at(i)->setValue(values.at(i));
        textServos.at(i)->setValue(values.at(i));
        positions[static_cast<size_t>(i)] = values.at(i);
    }
    // The frame keeps the positions as the robot reported them, unclamped and unmirrored.
    appendFrame(positions);
}

void MainWindow::doubleSpinBoxValuechange(const QString &name)
{
    if (name.size() < 4)
        return;
    const bool left = name.at(name.size() - 3) == QLatin1Char('L');
    const bool front = name.at(name.size() - 4) == QLatin1Char('F');
    const int leg = left ? (front ? 1 : 2) : (front ? 3 : 4);

    const std::array<std::array<QDoubleSpinBox *, 2>, 4> boxes{{
        {{doubleSpinBox_legFL_X, doubleSpinBox_legFL_Z}},
        {{doubleSpinBox_legBL_X, doubleSpinBox_legBL_Z}},
        {{doubleSpinBox_legFR_X, doubleSpinBox_legFR_Z}},
        {{doubleSpinBox_legBR_X, doubleSpinBox_legBR_Z}},
    }};
    const auto &legBoxes = boxes[static_cast<size_t>(leg - 1)];
    m_session->moveLeg(leg, legBoxes[0]->value(), legBoxes[1]->value());
}

void MainWindow::modeChanged(int index)
{
    // Coordinate mode moves legs, not servos, so frames cannot be taken from the sliders there.
    const bool normalMode = index == 0;
    Button_AddAction->setEnabled(normalMode);
    Button_UpdateAction->setEnabled(normalMode);
    Button_InsertAction->setEnabled(normalMode);
}
