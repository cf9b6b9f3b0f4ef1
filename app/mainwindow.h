#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "editor/core/actioninfo.h"
#include "tasks/core/taskqueue.h"
#include "ui_Strider.h"

class QCloseEvent;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QTableWidgetItem;
class SerialLink;
class ToastTip;

// The one window: the form built onto it, all run-time state, and every handler.
// Handlers of each subsystem live in that subsystem's folder (link/, tasks/, editor/,
// controls/, i18n/); construction, wiring and closing live in app/mainwindow.cpp.
class MainWindow : public QWidget, public Ui_Form
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static const QString version;

    // Task codes of the worker.
    static const QString RUN_ONLINE;       // "CMD_2"
    static const QString READ_ANGLE;       // "CMD_3"
    static const QString ERASE_SINGLE;     // "CMD_5"
    static const QString ERASE_ALL;        // "CMD_6"
    static const QString READ_DEV;         // "CMD_7"
    static const QString DOWNLOAD_DEV;     // "CMD_8"
    static const QString DOWNLOAD_ACTION;  // "CMD_9"
    static const QString RUN_ONLINE_START; // "CMD_10"

    // ---- state (set up by initVaries) ----
    QStringList serialComList;     // device names offered by the port box at its last refresh
    Guarded<QString> curPort;      // device name of the open port; empty = none
    std::unique_ptr<SerialLink> comPort;
    int checkComCnt = 0;
    bool isComUpdating = false;
    std::atomic<bool> runningOnline{false};
    QList<ActionInfo> actionsInfo;
    QList<QSlider *> sliderServos;
    QList<QDoubleSpinBox *> textServos;
    QList<QSlider *> sliderDev;
    QList<QLabel *> textDev;
    std::atomic<bool> running{true};
    TaskQueue taskQueue;
    Guarded<QString> lan{QStringLiteral("en")};
    ToastTip *toolTip = nullptr;
    QString send_data_old;
    int angleoffset_last = 0;

    // Wakes every wait of the worker and the unplug watch when the window closes.
    Interrupter closing;

    // ---- language (i18n/) ----
    // The message of key in the current language, with its "{}" filled by value.
    QString message(const QString &key, const QString &value = QString()) const;

    // ---- link (link/) ----
    void writeComData(const QString &statement);
    std::optional<QList<int>> ReadServos();
    void handleTimer();

    // ---- tasks (tasks/) ----
    void handleTaskThread();

    // ---- editor (editor/) ----
    QString generateActionsJson() const; // the action document text of actionsInfo
    bool openActionFileUpdate(const QString &text, bool append, QString *error = nullptr);
    void appendFrame(const std::array<int, ActionInfo::servoCount> &servoPos);

public Q_SLOTS:
    // language
    void lanComboBoxChange(int index);
    void changeLanguage();
    // link
    void showSerialPort();
    void serialComboBoxChange(int index);
    void connectStatusImgShow(bool connected);
    void handleDisconnect();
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
    void handleRunonlineOver();
    void runonlineSetIndex(int row);
    void downloadStatusShow(bool success);
    void read_offset_state_Show(bool success);
    void download_offset_state_Show(bool success);
    // editor
    void addAction();
    void insertAction();
    void updateAction();
    void deleteAction();
    void deleteAllAction();
    void moveUpAction();
    void moveDownAction();
    void actionSelect(QTableWidgetItem *item);
    void tableCellChanged(int row, int column);
    void tableChanged(int row, int column);
    void setSelectCurrentRow(int row);
    void updateIndexs();
    void updateTotalDuration();
    void updateActionArgs(int row);
    void updateTableByActions();
    void updateSlidersByValue(int row);
    void openFileClick();
    void integFileClick();
    void saveFileClick();
    // controls
    void sliderServoValuechange(const QString &name);
    void resetServos();
    void sliderDevValuechange(const QString &name);
    void set_angleoffset(int value);
    void read_change_ui(const QString &code, const QList<int> &values);
    void doubleSpinBoxValuechange(const QString &name);
    void modeChanged(int index);

Q_SIGNALS:
    void disconnectSignal();
    void tooltipShowSignal(const QString &kind, const QString &message);
    void runonlineOverSignal();
    void runonlineSetIndexSignal(int row);
    void read_change_signal(const QString &code, const QList<int> &values);
    void downloadStatusSignal(bool success);
    void read_offset_signal(bool success);
    void download_offset_signal(bool success);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initVaries();
    void initViews();
    void initSignal();
    // Ends the watch, the worker's waits and the link's units; safe to call twice.
    void shutdown();

    // ---- link private state ----
    std::thread timer;    // the unplug watch
    QString reportedPort; // the watch's last notice; watch thread only

    // ---- tasks private state ----
    std::thread handleTask; // the worker

    // Online runs are numbered; an upload, its monitor and their end notices carry the
    // number, so that each sees when its run is over (stopped, or replaced by another).
    std::atomic<int> m_runCounter{0};
    // The monitor's end notices, in the order emitted (the signal carries no data).
    struct RunEnd
    {
        int runId = 0;
        bool lostPort = false;
    };
    std::mutex m_runEndsMutex;
    std::deque<RunEnd> m_runEnds;

    enum class UploadResult { Done, Failed, Closing };
    UploadResult uploadFile(const QString &fileName, const QString &document);
    bool requirePort();
    void setRunButtonLook(bool runningLook);
    void reportRunEnd(int runId, bool lostPort);
    void handleReadAngle();
    void handleReadDev();
    void download_offset();
    void downloadAction(const TaskEntry &entry);
    void downloadRunonline(const TaskEntry &entry);
    void followRunonline(int runId);
    void deleteActionFile(const QString &fileName);
    void deleteAllActionFile();

    // ---- editor private state ----
    // The row whose column 0 holds the marker, or -1; the marker step clears only this row.
    int m_markedRow = -1;
};
