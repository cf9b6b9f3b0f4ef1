#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class DocumentSession;
class FrameDocument;
class FrameEditor;
class FrameTableModel;
class LanguageController;
class MotionTools;
class Notifier;
class PortPanel;
class PosePreview;
class QCloseEvent;
class RobotActions;
class RobotLink;
class RobotSession;
class ServoPanel;

namespace Ui {
class Form;
}

// The window: it builds the form, owns the engine (the robot session and the frame
// document) and composes the classes that each own one area's wiring.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static const QString version;

    // ---- the engine ----
    RobotSession &session() const { return *m_session; }
    RobotLink &link() const;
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
    MotionTools &motionTools() const { return *m_motion; }
    PosePreview &posePreview() const { return *m_preview; }

    // "cn" or "en".
    QString language() const;
    // The message of key in the current language, with its "{}" filled by value.
    QString message(const QString &key, const QString &value = QString()) const;

    // At the program's start: from now on the window keeps the user's choices and work in
    // the user's settings and folders, and offers to restore the work of a window that
    // ended without a clean exit. A window that is never started (a test, a benchmark)
    // writes nothing there.
    void startSession();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildAreas();
    void wireAreas();
    void retranslate();
    void fitToScreen(const QSize &formSize);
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
    MotionTools *m_motion = nullptr;
    PosePreview *m_preview = nullptr;
    bool m_closeAccepted = false;
};
