#pragma once

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class LanguageController;
class QAbstractButton;
class QListWidget;
class RobotActions;
class RobotSession;

// The robot's slots as a list: the groups it holds first, each with its number and size,
// then the empty slots. The chosen slot is the slot box's too; run, erase and read back
// act on it, and an empty slot is offered for none of them. The robot listed is the window's
// own, or another of several robots (the robots panel's current one): its slots come from
// its own session and the panel's commands act on it.
class SlotPanel : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QListWidget *list = nullptr;
        QAbstractButton *runButton = nullptr;
        QAbstractButton *eraseButton = nullptr;
        QAbstractButton *fetchButton = nullptr;
    };

    SlotPanel(const Widgets &widgets, RobotActions &robot, const LanguageController &language,
              QObject *parent = nullptr);

    // The slot of the chosen entry; 0 when none is chosen.
    int selectedSlot() const;
    // The robot listed from now on: another robot's session (its slots are read at once),
    // or nullptr for the window's own robot.
    void setSession(RobotSession *robot);
    RobotSession *session() const { return m_other; }

public Q_SLOTS:
    void refill();
    void retranslate();

private:
    void onListed(void (RobotActions::*onOther)(RobotSession &, int), void (RobotActions::*onOwn)(int));
    void updateButtons();
    bool slotsKnown() const;
    QMap<int, qint64> slotSizes() const;
    void otherSlotsRead(const QMap<int, qint64> &sizes, bool known);
    QString message(const QString &key, const QString &value = QString()) const;

    Widgets m_widgets;
    RobotActions &m_robot;
    const LanguageController &m_language;
    // Another robot listed; null: the window's own.
    QPointer<RobotSession> m_other;
    QList<QMetaObject::Connection> m_otherLinks;
    QMap<int, qint64> m_otherSizes;
    bool m_otherKnown = false;
    bool m_otherWaiting = false; // a command on it has not been answered yet
};
