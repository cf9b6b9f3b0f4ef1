#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

#include "editor/core/actioninfo.h"
#include "tasks/robottasks.h"
#include "ui_Strider.h"

class FrameDocument;
class FrameTableModel;
class QCloseEvent;
class QDoubleSpinBox;
class QLabel;
class QModelIndex;
class QSlider;
class RobotLink;
class ToastTip;

// The one window: it builds the form, owns the engine (the robot link, the robot tasks
// and the frame document), forwards what the user does to it and shows the results.
// Handlers of each subsystem live in that subsystem's folder (link/, tasks/, editor/,
// controls/, i18n/); construction, wiring and closing live in app/mainwindow.cpp.
class MainWindow : public QWidget, public Ui_Form
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static const QString version;

    // ---- the engine ----
    RobotLink &link() { return *m_link; }
    RobotTasks &tasks() { return *m_tasks; }
    FrameDocument &document() { return *m_document; }
    FrameTableModel &frameModel() { return *m_frameModel; }
    const RobotLink &link() const { return *m_link; }
    const RobotTasks &tasks() const { return *m_tasks; }
    const FrameDocument &document() const { return *m_document; }

    // ---- state (set up by initVaries) ----
    QStringList serialComList; // device names offered by the port box at its last refresh
    bool isComUpdating = false;
    QList<QSlider *> sliderServos;
    QList<QDoubleSpinBox *> textServos;
    QList<QSlider *> sliderDev;
    QList<QLabel *> textDev;
    QString lan = QStringLiteral("en");
    ToastTip *toolTip = nullptr;
    QString send_data_old;
    int angleoffset_last = 0;

    // ---- language (i18n/) ----
    // The message of key in the current language, with its "{}" filled by value.
    QString message(const QString &key, const QString &value = QString()) const;

    // ---- link (link/) ----
    void writeComData(const QString &statement);

    // ---- editor (editor/) ----
    QString generateActionsJson() const; // the action document text of the frames
    bool openActionFileUpdate(const QString &text, bool append, QString *error = nullptr);
    void appendFrame(const std::array<int, ActionInfo::servoCount> &servoPos);

public Q_SLOTS:
    // language
    void lanComboBoxChange(int index);
    void changeLanguage();
    // link
    void showSerialPort();
    void serialComboBoxChange(int index);
    // Shows the connection state; the handshake itself runs in the link.
    void connectStatusImgShow(bool connected);
    void handleDisconnect();
    void handshakeShow(bool answered, const QList<int> &positions);
    // tasks
    void readAction();
    void readDeviation();
    void downloadDeviation();
    void downloadClick();
    void eraseSingle();
    void eraseAll();
    void runAction();
    void stopRunAction();
    void runOnlineClick();
    void handleRunonlineOver(RobotTasks::RunEnd reason);
    void runonlineSetIndex(int row);
    void downloadStatusShow(bool success);
    void read_offset_state_Show(const QList<int> &values);
    void download_offset_state_Show(bool sent);
    void eraseStatusShow(RobotTasks::EraseOutcome outcome);
    // editor
    void addAction();
    void insertAction();
    void updateAction();
    void deleteAction();
    void deleteAllAction();
    void moveUpAction();
    void moveDownAction();
    void actionSelect(const QModelIndex &index); // a click in the table
    void setSelectCurrentRow(int row);
    void updateTotalDuration();
    void updateSlidersByValue(int row);
    void openFileClick();
    void integFileClick();
    void saveFileClick();
    // controls
    void sliderServoValuechange(const QString &name);
    void resetServos();
    void sliderDevValuechange(const QString &name);
    void set_angleoffset(int value);
    void read_change_ui(const QList<int> &positions); // positions read: into the sliders and a new frame
    void doubleSpinBoxValuechange(const QString &name);
    void modeChanged(int index);

Q_SIGNALS:
    void tooltipShowSignal(const QString &kind, const QString &message);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initVaries();
    void initViews();
    void initSignal();
    // Ends the engine's threads and waits; safe to call twice.
    void shutdown();

    bool requirePort();
    void setRunButtonLook(bool runningLook);
    int currentRow() const;

    std::unique_ptr<RobotLink> m_link;
    std::unique_ptr<RobotTasks> m_tasks;
    std::unique_ptr<FrameDocument> m_document;
    FrameTableModel *m_frameModel = nullptr;
};
