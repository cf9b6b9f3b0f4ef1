/*
 * Shows one robot's slots in a list and sends run, erase and read-back commands for the chosen
 * entry. While m_other is null, sizes and busy state come from RobotActions; otherwise they come
 * from the members that the other session's signals fill. Either way a change of data ends in
 * refill(), which rebuilds the list and then has updateButtons() match the buttons to the chosen
 * entry. setSession() switches between the two sources and drops what was known of the former
 * robot.
 */
#include "window/slotpanel.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QLocale>
#include <QSignalBlocker>

#include "engine/robotsession.h"
#include "window/languagecontroller.h"
#include "window/robotactions.h"

namespace {
constexpr int slotCount = 255;
// Each slot entry carries its number under this role. The hint entry has no such data, so it reads
// as 0, which stands for no slot.
constexpr int slotRole = Qt::UserRole;
} // namespace

SlotPanel::SlotPanel(const Widgets &widgets, RobotActions &robot, const LanguageController &language, QObject *parent)
    : QObject(parent), m_widgets(widgets), m_robot(robot), m_language(language)
{
    setObjectName(QStringLiteral("slotPanel"));
    connect(&m_robot, &RobotActions::slotsChanged, this, &SlotPanel::refill);
    connect(&m_robot, &RobotActions::transferChanged, this, &SlotPanel::updateButtons);
    connect(&m_robot, &RobotActions::onlineRunChanged, this, &SlotPanel::updateButtons);
    connect(&m_robot, &RobotActions::storedRunChanged, this, &SlotPanel::updateButtons);
    // A choice made in the list also becomes RobotActions' current slot, even while another robot
    // is listed. refill() blocks this signal, so rebuilding the list does not count as a choice.
    connect(m_widgets.list, &QListWidget::currentItemChanged, this, [this] {
        if (const int slot = selectedSlot())
            m_robot.setCurrentSlot(slot);
        updateButtons();
    });
    connect(m_widgets.runButton, &QAbstractButton::clicked, this,
            [this] { onListed(&RobotActions::runSlotOn, &RobotActions::runSlotNumber); });
    connect(m_widgets.eraseButton, &QAbstractButton::clicked, this,
            [this] { onListed(&RobotActions::eraseSlotOn, &RobotActions::eraseSlotNumber); });
    connect(m_widgets.fetchButton, &QAbstractButton::clicked, this,
            [this] { onListed(&RobotActions::fetchSlotOn, &RobotActions::fetchSlotNumber); });
    // The answer may belong to a robot that was listed earlier; only the one listed now ends the
    // waiting.
    connect(&m_robot, &RobotActions::otherSlotCommandDone, this, [this](RobotSession *robot) {
        if (robot == m_other) {
            m_otherWaiting = false;
            updateButtons();
        }
    });
    retranslate();
}

void SlotPanel::onListed(void (RobotActions::*onOther)(RobotSession &, int), void (RobotActions::*onOwn)(int))
{
    // A command on the robot listed: another robot's, or the window's own.
    const int slot = selectedSlot();
    if (slot == 0)
        return;
    if (!m_other) {
        (m_robot.*onOwn)(slot);
        return;
    }
    // Set before the command goes out: an answer that came during the call would otherwise be
    // overwritten and leave the buttons disabled.
    m_otherWaiting = true;
    updateButtons();
    RobotSession *listed = m_other;
    (m_robot.*onOther)(*listed, slot);
}

void SlotPanel::setSession(RobotSession *robot)
{
    // A QPointer turns null by itself before destroyed() is emitted, so on that signal both sides
    // are null already. Links still in the list show that the clean-up below has yet to be done.
    if (robot == m_other && (robot || m_otherLinks.isEmpty()))
        return;
    for (const QMetaObject::Connection &link : std::as_const(m_otherLinks))
        disconnect(link);
    m_otherLinks.clear();
    m_other = robot;
    m_otherSizes.clear();
    m_otherKnown = false;
    m_otherWaiting = false;
    if (robot) {
        m_otherLinks << connect(robot, &RobotSession::slotsRead, this,
                                [this](const QMap<int, qint64> &sizes) { otherSlotsRead(sizes, true); });
        m_otherLinks << connect(robot, &RobotSession::slotsReadFailed, this, [this] { otherSlotsRead({}, false); });
        m_otherLinks << connect(robot, &RobotSession::closed, this, [this] { otherSlotsRead({}, false); });
        m_otherLinks << connect(robot, &QObject::destroyed, this, [this] { setSession(nullptr); });
        // Until the listing arrives m_otherKnown stays false, and refill() shows the hint.
        if (robot->isOpen())
            robot->readSlots();
    }
    refill();
}

void SlotPanel::otherSlotsRead(const QMap<int, qint64> &sizes, bool known)
{
    // A listing that arrives after the port closed describes no robot any more.
    m_otherKnown = known && m_other && m_other->isOpen();
    m_otherSizes = m_otherKnown ? sizes : QMap<int, qint64>();
    refill();
}

bool SlotPanel::slotsKnown() const
{
    return m_other ? m_otherKnown : m_robot.slotsKnown();
}

QMap<int, qint64> SlotPanel::slotSizes() const
{
    return m_other ? m_otherSizes : m_robot.slotSizes();
}

QString SlotPanel::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

int SlotPanel::selectedSlot() const
{
    const QListWidgetItem *item = m_widgets.list->currentItem();
    return item ? item->data(slotRole).toInt() : 0;
}

void SlotPanel::refill()
{
    // Read before clear() removes the entries. The hint yields 0, so after it the choice comes
    // from RobotActions' current slot.
    const int chosen = selectedSlot() != 0 ? selectedSlot() : m_robot.currentSlot();
    // clear() and setCurrentItem() would emit currentItemChanged and so change the current slot.
    // With the signal blocked, updateButtons() has to be called by hand on both ways out.
    const QSignalBlocker blocker(m_widgets.list);
    m_widgets.list->clear();
    if (!slotsKnown()) {
        auto *hint = new QListWidgetItem(message(QStringLiteral("slot_hint")), m_widgets.list);
        hint->setFlags(Qt::NoItemFlags);
        updateButtons();
        return;
    }
    const QMap<int, qint64> sizes = slotSizes();
    const QLocale locale(m_language.language() == QLatin1String("cn") ? QLocale::Chinese : QLocale::English);
    QListWidgetItem *current = nullptr;
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it) {
        auto *item = new QListWidgetItem(
            message(QStringLiteral("slot_entry")).arg(it.key()).arg(locale.toString(it.value())), m_widgets.list);
        item->setData(slotRole, it.key());
        if (it.key() == chosen)
            current = item;
    }
    const QColor empty = m_widgets.list->palette().color(QPalette::Disabled, QPalette::Text);
    // The empty slots follow the held ones: with 3 and 7 held, the list runs 3, 7, 1, 2, 4, 5, 6,
    // 8 and on to 255.
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (sizes.contains(slot))
            continue;
        auto *item = new QListWidgetItem(message(QStringLiteral("slot_entry_empty")).arg(slot), m_widgets.list);
        item->setData(slotRole, slot);
        item->setForeground(empty);
        if (slot == chosen)
            current = item;
    }
    if (current)
        m_widgets.list->setCurrentItem(current);
    updateButtons();
}

void SlotPanel::updateButtons()
{
    const int slot = selectedSlot();
    const bool holds = slot != 0 && slotSizes().contains(slot);
    const bool idle = m_other ? !m_otherWaiting : !m_robot.isBusy();
    // An empty slot has nothing to run, erase or read back.
    m_widgets.runButton->setEnabled(holds && idle);
    m_widgets.eraseButton->setEnabled(holds && idle);
    m_widgets.fetchButton->setEnabled(holds && idle);
}

void SlotPanel::retranslate()
{
    m_widgets.runButton->setText(message(QStringLiteral("slot_run")));
    m_widgets.eraseButton->setText(message(QStringLiteral("slot_erase")));
    m_widgets.fetchButton->setText(message(QStringLiteral("slot_fetch")));
    m_widgets.runButton->setToolTip(message(QStringLiteral("slot_run_tip")));
    m_widgets.eraseButton->setToolTip(message(QStringLiteral("slot_erase_tip")));
    m_widgets.fetchButton->setToolTip(message(QStringLiteral("slot_fetch_tip")));
    // The entries' texts are translated too, so the list is built anew.
    refill();
}
