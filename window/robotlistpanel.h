#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QStringList>

#include <memory>

#include "engine/robotfleet.h"

class FrameDocument;
class LanguageController;
class Notifier;
class QAction;
class QDockWidget;
class QSettings;
class QTableWidget;
class QWidget;
class RobotActions;
class RobotSession;

// The robots panel: every connected robot as a row (its port, the name the user gave it,
// its state in the connection light's colours and words, its slot count and the outcome
// of the last task on it), and the commands that act on all of them at once (or on the
// selected rows, when several are selected). The window's own robot is one of them; the
// current robot, the one the servo panel poses, is shown in bold.
class RobotListPanel : public QObject
{
    Q_OBJECT
public:
    enum Column { PortColumn, NameColumn, StateColumn, SlotsColumn, OutcomeColumn, ProgressColumn, ColumnCount };

    RobotListPanel(RobotSession &own, FrameDocument &document, const RobotActions &robotActions, Notifier &notifier,
                   const LanguageController &language, QWidget *window);
    ~RobotListPanel() override;

    RobotFleet &fleet() { return m_fleet; }
    QDockWidget *dock() const { return m_dock; }
    QTableWidget *table() const { return m_table; }
    // The robots the all-robot commands act on: the selected rows when several are
    // selected, else every robot.
    QStringList targets() const;
    // The port of the current robot; empty when none is connected.
    QString currentPort() const;
    void setCurrentPort(const QString &port);
    // The name the user gave the robot on port; empty when none.
    QString nameOf(const QString &port) const;
    void setName(const QString &port, const QString &name);
    // The names are kept there from now on (the user's settings, once the window starts).
    void rememberNamesIn(std::unique_ptr<QSettings> settings);
    // What the row of port shows in a column.
    QString cellText(const QString &port, Column column) const;

    QAction *addRobotAction() const { return m_addRobot; }
    QAction *removeRobotAction() const { return m_removeRobot; }
    QAction *downloadAllAction() const { return m_downloadAll; }
    QAction *runAllAction() const { return m_runAll; }
    QAction *stopAllAction() const { return m_stopAll; }
    QAction *eraseSlotAllAction() const { return m_eraseSlotAll; }
    QAction *playAllAction() const { return m_playAll; }
    QList<QAction *> actions() const;

public Q_SLOTS:
    // Asks for a serial port or HOST:PORT and connects one more robot there.
    void addRobot();
    // One more robot on device; the others stay connected.
    bool connectRobot(const QString &device);
    void removeSelected();
    void downloadAll();
    void runAll();
    void stopAll();
    void eraseSlotAll();
    void playAll();
    void retranslate();

Q_SIGNALS:
    void currentRobotChanged(const QString &port);

private:
    int rowOf(const QString &port) const;
    void addRow(const QString &port);
    void removeRow(const QString &port);
    void showRobot(const QString &port);
    void showProgress(const QString &port, int done, int total);
    void drawProgress(const QString &port, int done, int total);
    void refresh();
    void showVerdict(const QString &port, const RobotFleet::Verdict &verdict);
    void taskFinished(RobotFleet::Task task);
    void markCurrent();
    void updateEnabled();
    QString verdictText(const RobotFleet::Verdict &verdict) const;
    QString label(const QString &port) const;
    QString message(const QString &key, const QString &value = QString()) const;
    // The texts without a value, in the current language.
    struct Texts
    {
        const LanguageController &language;
        mutable QHash<QString, QString> words;
        QString message(const QString &key) const;
    };

    RobotSession &m_own;
    FrameDocument &m_document;
    const RobotActions &m_robotActions;
    Notifier &m_notifier;
    const LanguageController &m_language;
    RobotFleet m_fleet;
    QDockWidget *m_dock = nullptr;
    QTableWidget *m_table = nullptr;
    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_names;                   // while no settings keep them
    QHash<QString, QPair<int, int>> m_pendingProgress; // port: done, total not yet drawn
    QStringList m_pendingNotes;                        // verdicts not yet in the log
    QTimer m_refresh;
    Texts m_texts;
    QString m_current;
    int m_taskDone = 0;  // robots of the running task that succeeded
    int m_taskCount = 0; // robots of the running task
    QAction *m_addRobot = nullptr;
    QAction *m_removeRobot = nullptr;
    QAction *m_downloadAll = nullptr;
    QAction *m_runAll = nullptr;
    QAction *m_stopAll = nullptr;
    QAction *m_eraseSlotAll = nullptr;
    QAction *m_playAll = nullptr;
};
