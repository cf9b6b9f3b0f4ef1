/*
 * Guides the user through reading the robot's offsets, adjusting each leg, comparing left with
 * right, and saving. Two lists of nine values carry the state: m_before is what Cancel puts back,
 * and m_current is what the robot has been told so far. Finishing is a chain of session signals,
 * not one call: accept() asks for the save, saveFinished() asks for a read-back, and offsetsRead()
 * compares it, stores the copy and closes the wizard. m_saving records the stage, so that replies
 * to other requests are not mistaken for the wizard's own. Page ids are fixed: 0 reads, 1 to 4 are
 * the legs, 5 is symmetry and 6 saves.
 */
#include "window/drive/calibrationwizard.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWizardPage>

#include <algorithm>
#include <cmath>

#include "core/document/posemath.h"
#include "engine/robotsession.h"
#include "window/drive/calibrationstore.h"
#include "window/languagecontroller.h"

namespace {

// The robot seen from above with every leg straight (each servo at 1500), the leg of this page
// drawn bold: what the user makes the robot look like.
class StraightLegPicture : public QWidget
{
public:
    StraightLegPicture(int leg, QWidget *parent) : QWidget(parent), m_leg(leg) { setMinimumSize(220, 200); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fits 4.4 model units into the shorter side. At the minimum size of 220 by 200 that is
        // min(50, 45.5), so about 45 pixels per unit.
        const double scale = std::min(width() / 4.4, height() / 4.4);
        const QPointF centre(width() / 2.0, height() / 2.0);
        // Maps model coordinates to pixels around the centre. Model y points to the robot's front
        // while widget y grows downwards, hence the minus sign; z is ignored because the view is
        // from above.
        const auto at = [&](const PoseMath::Point3 &point) {
            return centre + QPointF(point.x * scale, -point.y * scale);
        };
        p.setPen(QPen(Qt::darkGray, 2));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(at({-PoseMath::bodyHalfWidth, PoseMath::bodyHalfLength, 0}),
                          at({PoseMath::bodyHalfWidth, -PoseMath::bodyHalfLength, 0})));
        // The arrow stands 0.3 units beyond the front edge of the body and marks which way the
        // robot faces.
        p.drawText(at({-0.3, PoseMath::bodyHalfLength + 0.3, 0}), QStringLiteral("▲"));
        for (int leg = 0; leg < PoseMath::legCount; ++leg) {
            const bool mine = leg == m_leg;
            p.setPen(QPen(mine ? QColor(255, 100, 0) : Qt::gray, mine ? 6 : 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(at(PoseMath::hipPosition(leg)), at(PoseMath::footPosition(leg, PoseMath::LegAngles{})));
        }
    }

private:
    int m_leg;
};

} // namespace

// The order matters: retranslate() needs the pages and m_readStatusText, and the signals are
// connected before the first read is requested, so that its answer cannot be missed.
CalibrationWizard::CalibrationWizard(RobotSession &session, const LanguageController &language, CalibrationStore &store,
                                     QWidget *parent)
    : QWizard(parent), m_session(session), m_language(language), m_store(store)
{
    setObjectName(QStringLiteral("calibrationWizard"));
    setOption(QWizard::NoBackButtonOnStartPage);
    m_readStatusText = [this] { return m_language.message(QStringLiteral("calibration_reading")); };
    buildPages();
    retranslate();
    // The symmetry table holds translated pair names in its cells, so it is refilled along with
    // the other texts.
    connect(&m_language, &LanguageController::languageChanged, this, [this] {
        retranslate();
        fillSymmetry();
    });
    connect(&m_session, &RobotSession::deviationsRead, this, &CalibrationWizard::offsetsRead);
    connect(&m_session, &RobotSession::readFailed, this, [this](RobotSession::ReadKind kind) {
        if (kind != RobotSession::ReadKind::Deviations)
            return;
        // A failed read means different things by stage: during confirmation the save stays
        // unproven and the user may try again, while before the first successful read there is
        // nothing to edit. At other times the failure belongs to someone else's request and is
        // ignored.
        if (m_saving == Saving::Confirming) {
            m_saving = Saving::No;
            setSaveStatus([this] { return m_language.message(QStringLiteral("calibration_not_confirmed")); });
        } else if (!hasRead()) {
            setReadStatus([this] { return m_language.message(QStringLiteral("calibration_read_failed")); });
        }
    });
    connect(&m_session, &RobotSession::deviationsSaved, this, &CalibrationWizard::saveFinished);
    // The offsets may have changed on the leg pages, so the table is computed anew each time its
    // page is shown.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == 5)
            fillSymmetry();
    });
    m_session.readDeviations();
}

// Adds the pages in the order that gives them ids 0 to 6. retranslate() and the symmetry refill
// use those numbers directly, so inserting a page means changing them as well. Titles and captions
// are left to retranslate().
void CalibrationWizard::buildPages()
{
    auto *read = new QWizardPage(this);
    read->setObjectName(QStringLiteral("calibrationReadPage"));
    m_readStatus = new QLabel(read);
    m_readStatus->setObjectName(QStringLiteral("calibrationReadStatus"));
    m_readStatus->setWordWrap(true);
    (new QVBoxLayout(read))->addWidget(m_readStatus);
    addPage(read);

    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        auto *page = new QWizardPage(this);
        page->setObjectName(QStringLiteral("calibrationLegPage%1").arg(leg + 1));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new StraightLegPicture(leg, page));
        auto *grid = new QGridLayout;
        const PoseMath::LegServos servos = PoseMath::legServos(leg);
        int row = 0;
        for (int servo : {servos.hip, servos.linkage}) {
            auto *caption = new QLabel(page);
            // The property marks this label as a servo caption and carries the number that
            // retranslate() puts into its text.
            caption->setProperty("servo", servo);
            caption->setObjectName(QStringLiteral("calibrationServoCaption%1").arg(servo));
            auto *box = new QSpinBox(page);
            box->setObjectName(QStringLiteral("offsetBox%1").arg(servo));
            box->setRange(-offsetLimit, offsetLimit);
            // A typed number is reported only once it is complete; otherwise typing 15 would first
            // send an offset of 1 to the robot.
            box->setKeyboardTracking(false);
            m_boxes[std::size_t(servo - 1)] = box;
            connect(box, &QSpinBox::valueChanged, this, [this, servo](int value) { setOffset(servo, value); });
            grid->addWidget(caption, row, 0);
            int column = 1;
            // Columns come out as caption, -10, -1, box, +1, +10: after the second button the
            // column is 3, so the box goes there and the remaining buttons take 4 and 5.
            for (int step : {-10, -1, 1, 10}) {
                auto *button =
                    new QPushButton(step > 0 ? QStringLiteral("+%1").arg(step) : QString::number(step), page);
                button->setObjectName(QStringLiteral("offsetStep%1_%2").arg(servo).arg(step));
                // Goes through the box, so its range limits the result and its valueChanged signal
                // sends the offset. At the upper limit a further +10 changes nothing and sends
                // nothing.
                connect(button, &QPushButton::clicked, box, [box, step] { box->setValue(box->value() + step); });
                grid->addWidget(button, row, column++);
                if (column == 3)
                    grid->addWidget(box, row, column++);
            }
            ++row;
        }
        layout->addLayout(grid);
        addPage(page);
    }

    auto *symmetry = new QWizardPage(this);
    symmetry->setObjectName(QStringLiteral("calibrationSymmetryPage"));
    m_symmetry = new QTableWidget(4, 4, symmetry);
    m_symmetry->setObjectName(QStringLiteral("symmetryTable"));
    m_symmetry->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_symmetry->verticalHeader()->hide();
    m_symmetry->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    (new QVBoxLayout(symmetry))->addWidget(m_symmetry);
    addPage(symmetry);

    auto *save = new QWizardPage(this);
    save->setObjectName(QStringLiteral("calibrationSavePage"));
    m_name = new QLineEdit(save);
    m_name->setObjectName(QStringLiteral("robotNameEdit"));
    // Suggests the robot last calibrated on this port, so that repeating a calibration updates the
    // same entry.
    const QString known = m_store.robotOnPort(m_session.portName());
    m_name->setText(known.isEmpty() ? QStringLiteral("Strider") : known);
    m_saveStatus = new QLabel(save);
    m_saveStatus->setObjectName(QStringLiteral("calibrationSaveStatus"));
    m_saveStatus->setWordWrap(true);
    auto *form = new QFormLayout(save);
    auto *nameCaption = new QLabel(save);
    nameCaption->setObjectName(QStringLiteral("robotNameCaption"));
    form->addRow(nameCaption, m_name);
    form->addRow(m_saveStatus);
    addPage(save);
}

// Legs are numbered down the left side first and then down the right, as the cases show.
QString CalibrationWizard::legTitle(int leg) const
{
    switch (leg) {
    case 0:
        return m_language.message(QStringLiteral("calibration_leg_front_left"));
    case 1:
        return m_language.message(QStringLiteral("calibration_leg_back_left"));
    case 2:
        return m_language.message(QStringLiteral("calibration_leg_front_right"));
    default:
        return m_language.message(QStringLiteral("calibration_leg_back_right"));
    }
}

// The numbers are the rows of the pairs table in fillSymmetry(), so both must keep the same order.
QString CalibrationWizard::pairName(int pair) const
{
    switch (pair) {
    case 0:
        return m_language.message(QStringLiteral("calibration_pair_front_hips"));
    case 1:
        return m_language.message(QStringLiteral("calibration_pair_front_linkages"));
    case 2:
        return m_language.message(QStringLiteral("calibration_pair_back_hips"));
    default:
        return m_language.message(QStringLiteral("calibration_pair_back_linkages"));
    }
}

void CalibrationWizard::retranslate()
{
    setWindowTitle(m_language.message(QStringLiteral("calibration_title")));
    page(0)->setTitle(m_language.message(QStringLiteral("calibration_read_title")));
    m_readStatus->setText(m_readStatusText());
    // The function is empty until the first save attempt, and calling an empty std::function would
    // throw.
    if (m_saveStatusText)
        m_saveStatus->setText(m_saveStatusText());
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        QWizardPage *legPage = page(leg + 1);
        legPage->setTitle(legTitle(leg));
        legPage->setSubTitle(m_language.message(QStringLiteral("calibration_leg_hint")));
        for (QLabel *caption : legPage->findChildren<QLabel *>()) {
            if (caption->property("servo").isValid())
                caption->setText(
                    m_language.message(QStringLiteral("calibration_servo"), caption->property("servo").toString()));
        }
    }
    page(5)->setTitle(m_language.message(QStringLiteral("calibration_symmetry_title")));
    page(5)->setSubTitle(m_language.message(QStringLiteral("calibration_symmetry_hint")));
    m_symmetry->setHorizontalHeaderLabels({m_language.message(QStringLiteral("calibration_pair")),
                                           m_language.message(QStringLiteral("calibration_left")),
                                           m_language.message(QStringLiteral("calibration_right")),
                                           m_language.message(QStringLiteral("calibration_difference"))});
    page(6)->setTitle(m_language.message(QStringLiteral("calibration_save_title")));
    page(6)->setSubTitle(m_language.message(QStringLiteral("calibration_save_hint")));
    // Found by the object name given in buildPages(); the result is used unchecked, so the two
    // names must match.
    findChild<QLabel *>(QStringLiteral("robotNameCaption"))
        ->setText(m_language.message(QStringLiteral("calibration_robot_name")));
}

// Takes a function instead of a string, so that retranslate() can produce the current message
// again in another language. setSaveStatus() works the same way.
void CalibrationWizard::setReadStatus(std::function<QString()> text)
{
    m_readStatusText = std::move(text);
    m_readStatus->setText(m_readStatusText());
}

void CalibrationWizard::setSaveStatus(std::function<QString()> text)
{
    m_saveStatusText = std::move(text);
    m_saveStatus->setText(m_saveStatusText());
}

// Serves two reads: the first one fills the wizard, and the one after a save confirms it. Any
// other read is ignored once values are present, so a refresh requested elsewhere cannot overwrite
// the user's adjustments. Lists shorter than nine are ignored at every stage.
void CalibrationWizard::offsetsRead(const QList<int> &values)
{
    if (values.size() < 9)
        return;
    if (m_saving == Saving::Confirming) {
        m_saving = Saving::No;
        // Compares what the robot reports with what was set, including the angle offset. A single
        // differing value leaves the wizard open with no copy written, so the store receives only
        // confirmed calibrations.
        if (values.mid(0, 9) != m_current) {
            setSaveStatus([this] { return m_language.message(QStringLiteral("calibration_not_confirmed")); });
            return;
        }
        const QString name = m_name->text().trimmed();
        // If the copy cannot be written, m_before stays as it was and the wizard remains open, so
        // the user can finish again or cancel.
        if (!m_store.save(name, m_session.portName(), m_current)) {
            setSaveStatus(
                [this] { return m_language.message(QStringLiteral("calibration_copy_failed"), m_store.fileName()); });
            return;
        }
        // What is on the robot now is what Cancel would have put back.
        m_before = m_current;
        emit saved(name);
        // Calls the base class on purpose: the override would find m_saving at No and begin
        // another save.
        QWizard::accept();
        return;
    }
    if (hasRead())
        return;
    m_before = values.mid(0, 9);
    m_current = m_before;
    for (int servo = 1; servo <= 8; ++servo) {
        // Without the blocker, filling the box would run setOffset() and send the value just read
        // back to the robot, possibly clamped.
        const QSignalBlocker blocker(m_boxes[std::size_t(servo - 1)]);
        // Only the display is clamped. An offset beyond the limit stays unchanged in m_current
        // until the user edits that box.
        m_boxes[std::size_t(servo - 1)]->setValue(std::clamp(m_current.at(servo - 1), -offsetLimit, offsetLimit));
    }
    setReadStatus([this] { return m_language.message(QStringLiteral("calibration_read_done")); });
    // Straight: every servo at 1500, so that only the offsets make a leg look crooked.
    for (int servo = 1; servo <= 8; ++servo)
        m_session.setServo(servo, PoseMath::straightValue);
}

// Sends each change at once, so the leg moves while the user adjusts it. Only entries 0 to 7 are
// written here; entry 8, the angle offset, passes through the wizard as it was read.
void CalibrationWizard::setOffset(int servo, int value)
{
    if (!hasRead())
        return;
    m_current[servo - 1] = value;
    m_session.setOffset(servo, value);
}

double CalibrationWizard::partnerDifference(const QList<int> &offsets, int leftServo, int rightServo)
{
    // At 1500 a left and a right servo stand mirrored; an offset turns each by its own
    // microseconds, and the sides' mounting mirrors the direction.
    const double left = PoseMath::servoAngle(PoseMath::straightValue, offsets.value(leftServo - 1));
    const double right = PoseMath::servoAngle(PoseMath::straightValue, offsets.value(rightServo - 1));
    // Mirrored sides have angles of opposite sign, so their sum is the mismatch: 1.5 and -1.2 give
    // 0.3, while 1.5 and 1.5 give 3.0.
    return std::abs(left + right);
}

void CalibrationWizard::fillSymmetry()
{
    struct Pair
    {
        int left;
        int right;
    };
    // Left servo, then right servo, in the row order of pairName().
    static const Pair pairs[] = {{7, 3}, {8, 4}, {5, 1}, {6, 2}};
    for (int row = 0; row < 4; ++row) {
        const Pair &pair = pairs[row];
        const double difference = partnerDifference(m_current, pair.left, pair.right);
        const auto degrees = [](int offset) {
            return QString::number(PoseMath::servoAngle(PoseMath::straightValue, offset), 'f', 1) + QStringLiteral("°");
        };
        // setItem() takes ownership and deletes the item it replaces, so the table can be refilled
        // repeatedly.
        m_symmetry->setItem(row, 0, new QTableWidgetItem(pairName(row)));
        m_symmetry->setItem(row, 1, new QTableWidgetItem(degrees(m_current.value(pair.left - 1))));
        // The right offset is negated so that a mirrored pair reads alike: offsets of 20 and -20
        // both appear as the angle for 20.
        m_symmetry->setItem(row, 2, new QTableWidgetItem(degrees(-m_current.value(pair.right - 1))));
        auto *item = new QTableWidgetItem(QString::number(difference, 'f', 1) + QStringLiteral("°"));
        // Judged before rounding: 2.04 is shown as 2.0° yet in red, while exactly 2.0 is not.
        if (difference > 2.0)
            item->setForeground(QColor(200, 0, 0));
        m_symmetry->setItem(row, 3, item);
    }
}

// Starts the save and does not close the wizard; offsetsRead() does that after the confirmation. A
// second press while a save is under way is ignored, as is one before the offsets have been read.
void CalibrationWizard::accept()
{
    if (!hasRead() || m_saving != Saving::No)
        return;
    if (m_name->text().trimmed().isEmpty()) {
        setSaveStatus([this] { return m_language.message(QStringLiteral("calibration_name_needed")); });
        return;
    }
    // Set before the request, because saveFinished() disregards any answer that arrives in another
    // state.
    m_saving = Saving::Saving;
    setSaveStatus([this] { return m_language.message(QStringLiteral("calibration_saving")); });
    m_session.saveDeviations();
}

// Other code can save through the same session, so a result is taken only while this wizard waits
// for one. Success leads to a read-back, since the copy is to hold what the robot actually
// reports.
void CalibrationWizard::saveFinished(bool saved)
{
    if (m_saving != Saving::Saving)
        return;
    if (!saved) {
        m_saving = Saving::No;
        setSaveStatus([this] { return m_language.message(QStringLiteral("calibration_save_failed")); });
        return;
    }
    m_saving = Saving::Confirming;
    m_session.readDeviations();
}

// Undoes the adjustments by sending the earlier offset of each servo that differs: if only servo 3
// went from 5 to 12, one setOffset(3, 5) is sent. Closing the window arrives here too, because
// QDialog treats it as a rejection. The hasRead() test comes first, as at() needs filled lists.
void CalibrationWizard::reject()
{
    if (hasRead() && m_current != m_before) {
        for (int servo = 1; servo <= 8; ++servo) {
            if (m_current.at(servo - 1) != m_before.at(servo - 1))
                m_session.setOffset(servo, m_before.at(servo - 1));
        }
    }
    m_current = m_before;
    QWizard::reject();
}
