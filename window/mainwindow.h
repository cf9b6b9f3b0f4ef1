#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

#include "window/notifier.h"

class DocumentSession;
class DriveTools;
class FrameDocument;
class FrameEditor;
class FrameTableModel;
class LanguageController;
class MotionTools;
class PortPanel;
class PhysicsPreview;
class PosePreview;
class QCloseEvent;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class RobotActions;
class RobotListPanel;
class RobotSession;
class ServoPanel;
class SlotPanel;
class TimelineController;

namespace Ui {
class Form;
}

// The main window: it builds the form, owns the engine (the robot session and the frame
// document) and composes the classes that each own one area's wiring. The panels are
// docks; the actions are the commands of the menus, the toolbar and the form's buttons.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static const QString version;

    // ---- the engine ----
    RobotSession &session() const { return *m_session; }
    FrameDocument &document() const { return *m_document; }

    // ---- the areas ----
    Notifier &notifier() const { return *m_notifier; }
    LanguageController &languages() const { return *m_language; }
    PortPanel &portPanel() const { return *m_port; }
    ServoPanel &servoPanel() const { return *m_servos; }
    FrameEditor &frameEditor() const { return *m_frames; }
    FrameTableModel &frameModel() const;
    DocumentSession &documentSession() const { return *m_documents; }
    RobotActions &robotActions() const { return *m_robot; }
    SlotPanel &slotPanel() const { return *m_slots; }
    RobotListPanel &robotList() const { return *m_robots; }
    MotionTools &motionTools() const { return *m_motion; }
    PosePreview &posePreview() const { return *m_preview; }
    DriveTools &driveTools() const { return *m_drive; }
    TimelineController &timeline() const { return *m_timeline; }
    PhysicsPreview &physicsPreview() const { return *m_physics; }

    // "cn" or "en".
    QString language() const;
    // The message of key in the current language, with its "{}" filled by value.
    QString message(const QString &key, const QString &value = QString()) const;

    // At the program's start: from now on the window keeps the user's choices, its layout
    // and the user's work in the user's settings and folders, and offers to restore the
    // work of a window that ended without a clean exit. A window that is never started (a
    // test, a benchmark) writes nothing there.
    void startSession();

    // Every shortcut of the window, its action's text first, in menu order.
    QList<QPair<QString, QString>> shortcutList() const;

public Q_SLOTS:
    // The panels where they stand at the first start, sized for the screen.
    void resetLayout();
    // The same for a screen whose free part is room: three columns where they fit, else the
    // pose view, the slots and the log in tabs under the frames; the window as large as
    // the panels want, no larger than room.
    void arrangeFor(const QSize &room);
    void showShortcuts();
    void showAbout();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void buildAreas();
    void wireAreas();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildDocks();
    void retranslate();
    void updateStatus();
    void fitFrame();
    // The message log's line of an entry, in the language now chosen.
    QString logLine(const Notifier::Entry &entry) const;
    // Ends the engine's threads and waits; safe to call twice.
    void shutdown();

    std::unique_ptr<Ui::Form> m_ui;
    std::unique_ptr<RobotSession> m_session;
    std::unique_ptr<FrameDocument> m_document;
    Notifier *m_notifier = nullptr;
    LanguageController *m_language = nullptr;
    DocumentSession *m_documents = nullptr;
    ServoPanel *m_servos = nullptr;
    FrameEditor *m_frames = nullptr;
    PortPanel *m_port = nullptr;
    RobotActions *m_robot = nullptr;
    SlotPanel *m_slots = nullptr;
    RobotListPanel *m_robots = nullptr;
    QToolBar *m_robotsToolBar = nullptr;
    MotionTools *m_motion = nullptr;
    PosePreview *m_preview = nullptr;
    DriveTools *m_drive = nullptr;
    TimelineController *m_timeline = nullptr;
    PhysicsPreview *m_physics = nullptr;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_motionMenu = nullptr;
    QMenu *m_robotMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QLabel *m_connectionStatus = nullptr;
    QLabel *m_frameCount = nullptr;
    QLabel *m_totalTime = nullptr;
    bool m_closeAccepted = false;
    bool m_started = false;
    bool m_fitted = false;
    QSize m_room; // the room the panels were last arranged for
};
