#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "engine/robotsession.h"

class DocumentSession;
class FrameDocument;
class LanguageController;
class Notifier;
class QAbstractButton;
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
// the slots. Long transfers show their progress in a strip over the table's bottom edge;
// while one runs, nothing else may start one.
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
    // The strip over the table's bottom edge: what a download, an online run's upload or a
    // read-back is doing, once it has taken longer than a second, with a cancel button.
    QWidget *progressStrip() const { return m_strip; }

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

private:
    bool requirePort();
    void stopOnlineRun();
    void beginTransfer(Transfer transfer, const QString &slot = QString());
    void endTransfer();
    void updateEnabled();
    void setRunButtonLook(bool running);
    void setSlots(const QMap<int, qint64> &sizes, bool known);
    void showSlotMarks();
    void showProgress(int done, int total);
    void placeStrip();
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    QWidget *m_strip = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QToolButton *m_cancelButton = nullptr;
    QAction *m_download = nullptr;
    QAction *m_runSlot = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_eraseSlot = nullptr;
    QAction *m_eraseAll = nullptr;
    QAction *m_fetchSlot = nullptr;
    QAction *m_refreshSlots = nullptr;
    QAction *m_runOnline = nullptr;
    std::function<bool(const QString &title)> m_sendCheck;
};
