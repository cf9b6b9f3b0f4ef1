#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "engine/outcomemessages.h"
#include <functional>
#include <memory>

#include "engine/robotsession.h"
#include "window/notifier.h"

class DocumentSession;
class FrameDocument;
class LanguageController;
class QAbstractButton;
class QLabel;
class QTimer;
class QAction;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

// What the robot is asked to do with action groups: download the table to a slot, run a
// stored group or the table online, stop, erase, read a slot back, and the inventory of
// the slots. A stored run is followed frame by frame in the status bar. Long transfers show
// their progress in the slot panel and the status bar, with the time left and Cancel.
// While a transfer or a run goes on, the commands that would disturb it are disabled.
class RobotActions : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QComboBox *slotBox = nullptr; // slots 1 to 255
        QAbstractButton *downloadButton = nullptr;
        QAbstractButton *eraseButton = nullptr;
        QAbstractButton *eraseAllButton = nullptr;
        QAbstractButton *runButton = nullptr;
        QAbstractButton *stopButton = nullptr;
        QPushButton *runOnlineButton = nullptr;
        QCheckBox *loopBox = nullptr;
        QTableView *table = nullptr; // the progress strip lies over its bottom edge
    };
    enum class Transfer { None, Download, OnlineUpload, Fetch };

    RobotActions(const Widgets &widgets, RobotSession &session, FrameDocument &document, DocumentSession &documents,
                 Notifier &notifier, const LanguageController &language, QObject *parent = nullptr);
    ~RobotActions() override;

    // The slot the slot box names.
    int currentSlot() const;
    // Asked before a download or an online run of the document's group: false keeps it from
    // being sent. The title is the command's.
    void setSendCheck(std::function<bool(const QString &title)> check) { m_sendCheck = std::move(check); }
    void setCurrentSlot(int slot);
    // Slot number to size of the groups the robot holds, as last read; empty when unknown.
    QMap<int, qint64> slotSizes() const { return m_slotSizes; }
    // Whether slotSizes() describes the robot connected now.
    bool slotsKnown() const { return m_slotsKnown; }
    Transfer transfer() const { return m_transfer; }
    // What a download, an online run's upload or a read-back is doing, once it has taken
    // longer than a moment, with a cancel button: one strip for the slot panel, one for
    // the status bar. The owner places them.
    QWidget *progressStrip() const { return m_strip.widget; }
    QWidget *statusProgress() const { return m_statusStrip.widget; }
    // The stored run in words, for the status bar: its slot and frame, then how it ended.
    QLabel *runStatus() const { return m_runStatus; }
    // The slot whose stored run is being followed; 0 when none.
    int followedSlot() const { return m_storedRun; }
    // true while a transfer or a run would be disturbed by another command.
    bool isBusy() const;

    QAction *downloadAction() const { return m_download; }
    QAction *runSlotAction() const { return m_runSlot; }
    QAction *stopAction() const { return m_stop; }
    QAction *eraseSlotAction() const { return m_eraseSlot; }
    QAction *eraseAllAction() const { return m_eraseAll; }
    QAction *fetchSlotAction() const { return m_fetchSlot; }
    QAction *refreshSlotsAction() const { return m_refreshSlots; }
    QAction *runOnlineAction() const { return m_runOnline; }

public Q_SLOTS:
    // The groups the robot holds, slot to size, as the session read them.
    void showSlots(const QMap<int, qint64> &sizes) { setSlots(sizes, true); }
    void download();
    void runSlot();
    void runSlotNumber(int slot);
    void stop();
    void eraseSlot();
    void eraseSlotNumber(int slot);
    void eraseAll();
    // Reads the slot back into the table, asking first about unsaved changes.
    void fetchSlot();
    void fetchSlotNumber(int slot);
    void refreshSlots();
    // Starts the online run of the table, or stops the one running.
    void runOnline();
    void cancelTransfer();
    // The slot commands on another of several robots (the robots panel's current one), as
    // runSlotNumber(), eraseSlotNumber() and fetchSlotNumber() do on the window's robot:
    // the same questions, and each outcome in the message log with the robot's port (a run
    // is started, and not followed). otherSlotCommandDone(robot) follows once robot has
    // answered.
    void runSlotOn(RobotSession &robot, int slot);
    void eraseSlotOn(RobotSession &robot, int slot);
    void fetchSlotOn(RobotSession &robot, int slot);
    void downloadOn(RobotSession &robot, int slot);
    void eraseAllOn(RobotSession &robot);
    // The robots panel's current robot when it is another than the window's (nullptr: the
    // window's own): the slot commands of the menu and the slot box act on it.
    void setCurrentRobot(RobotSession *other) { m_other = other; }
    // Where a download to another robot goes when it can show its progress and verdict in
    // that robot's row (the robots panel's way); false: the download goes straight to the
    // robot's session and its outcome to the log.
    void setOtherDownload(std::function<bool(RobotSession &robot, int slot, const QString &document)> route)
    {
        m_otherDownload = std::move(route);
    }
    // The same for a stored group's run on another robot: routed, it is followed there
    // (frame by frame in the row, its end as the verdict); else only started.
    void setOtherRun(std::function<bool(RobotSession &robot, int slot)> route) { m_otherRun = std::move(route); }
    // The robot answered the handshake: its slots are read.
    void robotConnected();
    // The connection is gone: what was known of the robot goes with it.
    void robotDisconnected();
    void retranslate();

Q_SIGNALS:
    // The robot reached this row of the online run.
    void runRow(int row);
    void slotsChanged();
    void transferChanged(RobotActions::Transfer transfer);
    void onlineRunChanged(bool running);
    void storedRunChanged(int slot);
    void otherSlotCommandDone(RobotSession *robot);

private:
    // The table has frames to download, and the send check (a group that falls) lets it go.
    bool tableMaySend();
    // What ends a slot command on another robot that has its connections in links.
    std::function<void()> endOfSlotCommand(RobotSession *session, std::shared_ptr<QList<QMetaObject::Connection>> links);
    // Of a robot's files, the slots' groups.
    static QStringList storedGroups(const QStringList &files);
    struct ProgressView
    {
        QWidget *widget = nullptr;
        QProgressBar *bar = nullptr;
        QToolButton *cancel = nullptr;
    };
    ProgressView makeProgressView(QWidget *parent, const QString &name);
    // The one guard of every command that starts something on the robot: nothing runs or
    // transfers, and the port is open (else the user is told to connect).
    bool mayStart();
    bool requirePort();
    void updateActions();
    void tell(const OutcomeMessage &outcome, const QString &value = QString());
    // The group read back into the table; false (the user told) when it is no group.
    bool loadFetched(int slot, const QString &document);
    // What happened on another robot, in the log with its port.
    void noteOn(const RobotSession &robot, const QString &text, Notifier::Kind kind);
    void startStoredRun(int slot);
    void storedRunProgress(int slot, int row);
    void storedRunEnded(int slot, RobotSession::StoredRunEnd reason, const QString &errorLine);
    void endStoredRun(const QString &text, Notifier::Kind kind);
    bool groupIsOpen(int slot) const;
    void showRunStatus();
    void showStrips();
    void stopOnlineRun();
    void beginTransfer(Transfer transfer, const QString &slot = QString());
    void endTransfer();
    void setRunButtonLook(bool running);
    void setSlots(const QMap<int, qint64> &sizes, bool known);
    void showSlotMarks();
    void showProgress(int done, int total);
    void downloadFinished(int slot, RobotSession::TransferOutcome outcome);
    void transferCancelled();
    void eraseFinished(int slot, RobotSession::EraseOutcome outcome);
    void eraseAllListed(const QStringList &files);
    void fetched(int slot, const QString &document);
    void fetchFailed(int slot, RobotSession::FetchFailure reason);
    void runEnded(RobotSession::RunEnd reason);
    QString message(const QString &key, const QString &value = QString()) const;

    Widgets m_widgets;
    RobotSession &m_session;
    FrameDocument &m_document;
    DocumentSession &m_documents;
    Notifier &m_notifier;
    const LanguageController &m_language;
    QMap<int, qint64> m_slotSizes;
    bool m_slotsKnown = false;
    bool m_onlineRunning = false;
    int m_slotToRun = 0; // asked to run while the inventory called it empty
    Transfer m_transfer = Transfer::None;
    QString m_transferSlot;
    QElapsedTimer m_transferClock;
    ProgressView m_strip;
    ProgressView m_statusStrip;
    QTimer *m_showTimer = nullptr;
    int m_done = 0;
    int m_total = 0;
    QLabel *m_runStatus = nullptr;
    int m_storedRun = 0;       // the slot whose run is followed
    int m_storedFrame = -1;    // the row it reached
    bool m_storedOpen = false; // the open table is that slot's group
    // What this connection stored in (or read back from) each slot, while that holds.
    QMap<int, QString> m_storedTexts;
    QString m_downloadText;
    QAction *m_download = nullptr;
    QAction *m_runSlot = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_eraseSlot = nullptr;
    QAction *m_eraseAll = nullptr;
    QAction *m_fetchSlot = nullptr;
    QAction *m_refreshSlots = nullptr;
    QAction *m_runOnline = nullptr;
    std::function<bool(const QString &title)> m_sendCheck;
    QPointer<RobotSession> m_other;
    std::function<bool(RobotSession &, int, const QString &)> m_otherDownload;
    std::function<bool(RobotSession &, int)> m_otherRun;
};
