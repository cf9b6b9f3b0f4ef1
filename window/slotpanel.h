#pragma once

#include <QObject>

class LanguageController;
class QAbstractButton;
class QListWidget;
class RobotActions;

// The robot's slots as a list: the groups it holds first, each with its number and size,
// then the empty slots. The chosen slot is the slot box's too; run, erase and read back
// act on it, and an empty slot is offered for none of them.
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

public Q_SLOTS:
    void refill();
    void retranslate();

private:
    void updateButtons();
    QString message(const QString &key, const QString &value = QString()) const;

    Widgets m_widgets;
    RobotActions &m_robot;
    const LanguageController &m_language;
};
