/*
 * Turns commands such as download, run, erase and fetch into RobotSession calls and shows the user
 * how each one went. A command first passes its checks (nothing else running, an open port, a
 * sendable table, the user's consent), then records what is under way and calls the session; the
 * session's signals later bring the result back to the handlers here. The transfer, the followed
 * stored run and the online run are the shared state behind isBusy(), and their change signals
 * lead to updateActions(). Listings of the slots arrive in setSlots(), which also completes a run
 * that was waiting for one.
 */
#include "window/robotactions.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <utility>

#include "core/document/framedocument.h"
#include "window/components.h"
#include "window/documentsession.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/sendcheck.h"

namespace {

using Kind = Notifier::Kind;
// Slots are numbered from 1, and the slot box holds them in order, so slot n sits at index n - 1:
// slot 255 is index 254.
constexpr int slotCount = 255;
// Shorter transfers never show their progress; longer ones show it this soon.
constexpr int kShowAfterMs = 150;

QAction *makeAction(QObject *owner, const char *name, const QKeySequence &key = QKeySequence())
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    keepShortcutToolTip(action);
    return action;
}

// Both rules use the same placeholder and a single arg() fills every occurrence of %1, so the
// normal and the hover look get the same image.
QString runButtonSheet(bool runningLook)
{
    const QString image =
        runningLook ? QStringLiteral(":/images/pause-online.png") : QStringLiteral(":/images/play-online.png");
    return QStringLiteral("QPushButton{border-image:url(%1);font-family: \"Microsoft YaHei\";font-size: 17px;"
                          "color: rgb(255, 255, 255);font-weight: bold;}\n"
                          "QPushButton:hover{border-image:url(%1);}")
        .arg(image);
}

} // namespace

// The actions are created before anything that uses them: setRunButtonLook() and updateActions()
// at the end work on them, and on the widgets, without checking for null.
RobotActions::RobotActions(const Widgets &widgets, RobotSession &session, FrameDocument &document,
                           DocumentSession &documents, Notifier &notifier, const LanguageController &language,
                           QObject *parent)
    : QObject(parent), m_widgets(widgets), m_session(session), m_document(document), m_documents(documents),
      m_notifier(notifier), m_language(language)
{
    setObjectName(QStringLiteral("robotActions"));
    for (int slot = 1; slot <= slotCount; ++slot)
        m_widgets.slotBox->addItem(QString::number(slot));
    m_widgets.slotBox->setCurrentIndex(0);
    // A list of a dozen rows that scrolls, not one as high as the screen (the styles' menu
    // popup, which ignores the bound, is used only with their own item delegate); typing a
    // number chooses its slot.
    m_widgets.slotBox->setItemDelegate(new QStyledItemDelegate(m_widgets.slotBox));
    m_widgets.slotBox->setMaxVisibleItems(12);

    m_download = makeAction(this, "actionDownload", QKeySequence(Qt::CTRL | Qt::Key_B));
    m_runSlot = makeAction(this, "actionRunSlot", QKeySequence(Qt::Key_F9));
    m_stop = makeAction(this, "actionStop", QKeySequence(Qt::SHIFT | Qt::Key_F9));
    m_eraseSlot = makeAction(this, "actionEraseSlot");
    m_eraseAll = makeAction(this, "actionEraseAll");
    m_fetchSlot = makeAction(this, "actionFetchSlot");
    m_refreshSlots = makeAction(this, "actionRefreshSlots");
    m_runOnline = makeAction(this, "actionRunOnline", QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_download, &QAction::triggered, this, &RobotActions::download);
    connect(m_runSlot, &QAction::triggered, this, &RobotActions::runSlot);
    connect(m_stop, &QAction::triggered, this, &RobotActions::stop);
    connect(m_eraseSlot, &QAction::triggered, this, &RobotActions::eraseSlot);
    connect(m_eraseAll, &QAction::triggered, this, &RobotActions::eraseAll);
    connect(m_fetchSlot, &QAction::triggered, this, &RobotActions::fetchSlot);
    connect(m_refreshSlots, &QAction::triggered, this, &RobotActions::refreshSlots);
    connect(m_runOnline, &QAction::triggered, this, &RobotActions::runOnline);
    bindButton(m_widgets.downloadButton, m_download);
    bindButton(m_widgets.eraseButton, m_eraseSlot);
    bindButton(m_widgets.eraseAllButton, m_eraseAll);
    bindButton(m_widgets.runButton, m_runSlot);
    bindButton(m_widgets.stopButton, m_stop);
    bindButton(m_widgets.runOnlineButton, m_runOnline);
    m_widgets.slotBox->addAction(m_fetchSlot);
    m_widgets.slotBox->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(m_widgets.loopBox, &QCheckBox::toggled, &m_session, &RobotSession::setLoop);
    // toggled() fires only on a change, so the box's present state has to be handed over once by
    // hand.
    m_session.setLoop(m_widgets.loopBox->isChecked());

    // Both strips show the same transfer and are always updated as a pair; they are made without a
    // parent because they are placed elsewhere. Either of the two cancel buttons leads to
    // cancelTransfer().
    m_strip = makeProgressView(nullptr, QStringLiteral("transfer"));
    m_statusStrip = makeProgressView(nullptr, QStringLiteral("status"));
    // The slot panel keeps the strip's room while it is hidden, so nothing moves when it shows.
    QSizePolicy keepRoom = m_strip.widget->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_strip.widget->setSizePolicy(keepRoom);
    // The timer shows the strips even when no progress arrives at all; showProgress() uses the
    // same limit for the case where a report comes in first.
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(kShowAfterMs);
    connect(m_showTimer, &QTimer::timeout, this, &RobotActions::showStrips);
    m_runStatus = new QLabel();
    m_runStatus->setObjectName(QStringLiteral("runStatus"));
    m_runStatus->hide();

    connect(&m_session, &RobotSession::transferProgress, this, &RobotActions::showProgress);
    connect(&m_session, &RobotSession::transferCancelled, this, &RobotActions::transferCancelled);
    connect(&m_session, &RobotSession::downloadFinished, this, &RobotActions::downloadFinished);
    connect(&m_session, &RobotSession::eraseFinished, this, &RobotActions::eraseFinished);
    connect(&m_session, &RobotSession::eraseAllListed, this, &RobotActions::eraseAllListed);
    connect(&m_session, &RobotSession::fetched, this, &RobotActions::fetched);
    connect(&m_session, &RobotSession::fetchFailed, this, &RobotActions::fetchFailed);
    connect(&m_session, &RobotSession::runEnded, this, &RobotActions::runEnded);
    connect(&m_session, &RobotSession::storedRunProgress, this, &RobotActions::storedRunProgress);
    connect(&m_session, &RobotSession::storedRunEnded, this, &RobotActions::storedRunEnded);
    connect(&m_session, &RobotSession::runProgress, this, [this](int row) {
        // The upload is over once the robot reports the first frame of the run.
        if (m_transfer == Transfer::OnlineUpload)
            endTransfer();
        emit runRow(row);
    });
    connect(&m_session, &RobotSession::slotsRead, this,
            [this](const QMap<int, qint64> &sizes) { setSlots(sizes, true); });
    connect(&m_session, &RobotSession::slotsReadFailed, this, [this] { setSlots({}, false); });
    connect(&m_session, &RobotSession::opened, this, &RobotActions::updateActions);
    connect(&m_session, &RobotSession::closed, this, &RobotActions::robotDisconnected);
    // Every state the commands depend on comes through here.
    connect(this, &RobotActions::transferChanged, this, &RobotActions::updateActions);
    connect(this, &RobotActions::onlineRunChanged, this, &RobotActions::updateActions);
    connect(this, &RobotActions::storedRunChanged, this, &RobotActions::updateActions);
    // Connected after the box was filled and its index set, so the filling doesn't run
    // updateActions() before the actions exist.
    connect(m_widgets.slotBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &RobotActions::updateActions);
    setRunButtonLook(false);
    updateActions();
}

RobotActions::~RobotActions()
{
    // The strips and the label live where the owner placed them; unplaced ones go here.
    for (QWidget *widget : {m_strip.widget, m_statusStrip.widget, static_cast<QWidget *>(m_runStatus)}) {
        if (!widget->parent())
            delete widget;
    }
}

// Builds one hidden strip of a bar and a cancel button. The name becomes the prefix of the object
// names: "transfer" gives transferProgress, transferProgressBar and transferCancelButton.
RobotActions::ProgressView RobotActions::makeProgressView(QWidget *parent, const QString &name)
{
    ProgressView view;
    view.widget = new QWidget(parent);
    view.widget->setObjectName(name + QStringLiteral("Progress"));
    auto *row = new QHBoxLayout(view.widget);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    view.bar = new QProgressBar(view.widget);
    view.bar->setObjectName(name + QStringLiteral("ProgressBar"));
    view.bar->setRange(0, 100);
    view.bar->setTextVisible(true);
    view.bar->setMaximumHeight(18);
    row->addWidget(view.bar, 1);
    view.cancel = new QToolButton(view.widget);
    view.cancel->setObjectName(name + QStringLiteral("CancelButton"));
    view.cancel->setIcon(view.widget->style()->standardIcon(QStyle::SP_DialogCancelButton));
    view.cancel->setAutoRaise(true);
    view.cancel->setMaximumHeight(18);
    row->addWidget(view.cancel);
    view.widget->hide();
    connect(view.cancel, &QToolButton::clicked, this, &RobotActions::cancelTransfer);
    return view;
}

QString RobotActions::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

// An outcome with an empty key is one the user isn't told about, so nothing is shown for it.
void RobotActions::tell(const OutcomeMessage &outcome, const QString &value)
{
    if (!outcome.key.isEmpty())
        m_notifier.toast(outcome.kind, message(outcome.key, value));
}

// Reads the number from the item's text, not from its index, so the texts must stay plain numbers.
int RobotActions::currentSlot() const
{
    return m_widgets.slotBox->currentText().toInt();
}

// A number outside 1 to 255 is ignored and the choice stays as it was.
void RobotActions::setCurrentSlot(int slot)
{
    if (slot >= 1 && slot <= slotCount)
        m_widgets.slotBox->setCurrentIndex(slot - 1);
}

bool RobotActions::requirePort()
{
    if (m_session.isOpen())
        return true;
    m_notifier.toast(Kind::Info, message(QStringLiteral("connect_first")));
    return false;
}

// Any one of these is enough. The session is asked as well as the flag because the two are not set
// at the same moment: runOnline() sets the flag only after startOnlineRun() has returned.
bool RobotActions::isBusy() const
{
    return m_onlineRunning || m_session.isOnlineRunning() || m_transfer != Transfer::None || m_storedRun != 0;
}

// The empty table is refused before the send check is asked. The check is optional: with none set,
// a table with frames passes.
bool RobotActions::tableMaySend()
{
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return false;
    }
    return !m_sendCheck || m_sendCheck(message(QStringLiteral("download")));
}

// Says nothing when busy, but requirePort() tells the user when the port is closed. The busy test
// comes first, so a refused second command gives no message about the connection.
bool RobotActions::mayStart()
{
    // The commands are disabled meanwhile; a shortcut or a call from elsewhere ends here.
    if (isBusy())
        return false;
    return requirePort();
}

void RobotActions::updateActions()
{
    // One thing at a time: the robot's file system and the line are busy meanwhile. With
    // no port the commands stay enabled and say that the robot must be connected first.
    const bool idle = !isBusy();
    for (QAction *action : {m_download, m_runSlot, m_eraseSlot, m_eraseAll, m_fetchSlot})
        action->setEnabled(idle);
    // Reading the inventory is held back by a transfer or a followed stored run, but not by an
    // online run, so this condition is narrower than isBusy().
    m_refreshSlots->setEnabled(m_transfer == Transfer::None && m_storedRun == 0);
    // The online run's button stops its own run and upload.
    m_runOnline->setEnabled(idle || m_onlineRunning);
}

// ---- asking ----

void RobotActions::download()
{
    // With another target set, the command goes there with the chosen slot and returns at once;
    // none of the checks below, which concern this session, are made for it.
    if (m_other) {
        downloadOn(*m_other, currentSlot());
        return;
    }
    if (!mayStart() || !tableMaySend())
        return;
    const int slot = currentSlot();
    // The question comes up only for a slot that the last listing showed as filled. While the
    // inventory is unknown m_slotSizes is empty, so nothing is asked.
    if (m_slotSizes.contains(slot) &&
        m_notifier.question(message(QStringLiteral("download")),
                            message(QStringLiteral("download_replace_tip"), QString::number(slot))) != QMessageBox::Yes)
        return;
    // The text is kept as it is sent, because the table can be edited before the result arrives;
    // downloadFinished() remembers this copy as the slot's content, not the document of that later
    // moment.
    m_downloadText = m_document.documentText();
    if (refuseUnsendableGroup(m_document.frames(), m_downloadText, message(QStringLiteral("download")), m_notifier,
                              m_language))
        return;
    // The transfer is recorded before the session is called, so a signal sent from within the call
    // would already find the right state to end or to show.
    beginTransfer(Transfer::Download, QString::number(slot));
    m_session.download(slot, m_downloadText);
}

void RobotActions::runSlot()
{
    if (m_other)
        runSlotOn(*m_other, currentSlot());
    else
        runSlotNumber(currentSlot());
}

// Takes the slot as an argument, so a run doesn't depend on what the box shows. A slot that is
// listed, or any slot while the inventory is unknown, starts at once.
void RobotActions::runSlotNumber(int slot)
{
    if (!mayStart())
        return;
    // The robot would run nothing and say nothing about it. The inventory may be older than
    // what another program stored since: it is read again before the user is told.
    if (m_slotsKnown && !m_slotSizes.contains(slot)) {
        // The request waits in m_slotToRun until setSlots() gets the new listing, which either
        // starts the run or says that the slot is empty. If the reading fails, setSlots() drops
        // the request without a run.
        m_slotToRun = slot;
        m_session.readSlots();
        return;
    }
    startStoredRun(slot);
}

// Sets up the following of a run: m_storedFrame is -1 until the first frame is reported, which
// makes showRunStatus() say "started" instead of naming a frame.
void RobotActions::startStoredRun(int slot)
{
    m_session.runStored(slot);
    m_session.followStoredRun(slot);
    m_storedRun = slot;
    m_storedFrame = -1;
    // Decided once, at the start: it compares the slot's remembered text with the document as it
    // is now, and edits made during the run don't change the answer.
    m_storedOpen = groupIsOpen(slot);
    showRunStatus();
    emit storedRunChanged(slot);
}

void RobotActions::stop()
{
    if (!requirePort())
        return;
    // Stop stops whatever moves the robot: an online run (also one still uploading, which
    // then never starts) as well as a stored group.
    if (m_session.isOnlineRunning()) {
        stopOnlineRun();
        return;
    }
    // Sent even when no stored run is being followed, since the robot may be running a group that
    // wasn't started from here. Only a followed run has a status to close.
    m_session.stopStored();
    if (m_storedRun != 0)
        endStoredRun(message(QStringLiteral("stored_run_stopped"), QString::number(m_storedRun)), Kind::Info);
}

void RobotActions::eraseSlot()
{
    if (m_other)
        eraseSlotOn(*m_other, currentSlot());
    else
        eraseSlotNumber(currentSlot());
}

void RobotActions::eraseSlotNumber(int slot)
{
    if (!mayStart())
        return;
    if (m_notifier.question(message(QStringLiteral("delete_tip")),
                            message(QStringLiteral("delete_file_tip"), QString::number(slot))) != QMessageBox::Yes)
        return;
    m_session.eraseOne(slot);
}

void RobotActions::eraseAll()
{
    if (m_other) {
        eraseAllOn(*m_other);
        return;
    }
    if (!mayStart())
        return;
    // The question names the number of groups, so the listing comes first (eraseAllListed()).
    m_session.listForEraseAll();
}

void RobotActions::fetchSlot()
{
    if (m_other)
        fetchSlotOn(*m_other, currentSlot());
    else
        fetchSlotNumber(currentSlot());
}

void RobotActions::fetchSlotNumber(int slot)
{
    if (!mayStart())
        return;
    // The group read back replaces the frames: unsaved changes are saved or let go first.
    if (!m_documents.maybeSave())
        return;
    beginTransfer(Transfer::Fetch, QString::number(slot));
    m_session.fetch(slot);
}

void RobotActions::refreshSlots()
{
    if (requirePort())
        m_session.readSlots();
}

void RobotActions::runOnline()
{
    if (!requirePort())
        return;
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("runonline")), message(QStringLiteral("add_action_first")));
        return;
    }
    // Has to stand before mayStart(): a run in progress makes isBusy() true, so mayStart() would
    // refuse the second press that is meant to stop it.
    if (m_session.isOnlineRunning()) {
        stopOnlineRun();
        return;
    }
    if (!mayStart())
        return;
    const QString document = m_document.documentText();
    if (refuseUnsendableGroup(m_document.frames(), document, message(QStringLiteral("runonline")), m_notifier, m_language))
        return;
    if (m_sendCheck && !m_sendCheck(message(QStringLiteral("runonline"))))
        return;
    beginTransfer(Transfer::OnlineUpload);
    m_session.startOnlineRun(document);
    m_onlineRunning = true;
    setRunButtonLook(true);
    emit onlineRunChanged(true);
}

void RobotActions::stopOnlineRun()
{
    // An upload still under way is ended here, without waiting for a signal from the session, so
    // the strips vanish at once.
    if (m_transfer == Transfer::OnlineUpload)
        endTransfer();
    m_session.stopOnlineRun();
    // Cleared before the signal goes out, because updateActions() reads it in answer to
    // onlineRunChanged.
    m_onlineRunning = false;
    setRunButtonLook(false);
    emit onlineRunChanged(false);
}

void RobotActions::cancelTransfer()
{
    // Only the two transfers towards the robot can be cancelled; for a read-back or with nothing
    // under way the call has no effect.
    if (m_transfer != Transfer::Download && m_transfer != Transfer::OnlineUpload)
        return;
    // Disabled at once so that a second click can't ask again. The transfer itself stays recorded
    // until the session reports its end.
    m_strip.cancel->setEnabled(false);
    m_statusStrip.cancel->setEnabled(false);
    m_session.cancelTransfer();
}

void RobotActions::robotConnected()
{
    if (m_session.isOpen())
        m_session.readSlots();
}

// Cleans up what the lost connection leaves open: first the transfer, then the followed run, last
// the knowledge of the slots. setSlots() with known = false also drops a run still waiting for a
// listing.
void RobotActions::robotDisconnected()
{
    // Results for a closed connection are dropped: a transfer in flight never reports.
    if (m_transfer != Transfer::None)
        endTransfer();
    if (m_storedRun != 0)
        endStoredRun(message(QStringLiteral("stored_run_port_lost"), QString::number(m_storedRun)), Kind::Error);
    // Another robot, or this one changed meanwhile: nothing is known of its slots.
    m_storedTexts.clear();
    setSlots({}, false);
}

// ---- following a stored run ----

bool RobotActions::groupIsOpen(int slot) const
{
    const auto stored = m_storedTexts.constFind(slot);
    return stored != m_storedTexts.constEnd() && !m_document.isEmpty() && *stored == m_document.documentText();
}

void RobotActions::showRunStatus()
{
    const QString slot = QString::number(m_storedRun);
    QString text;
    // Frames count from 0 inside and from 1 for the user: with m_storedFrame 2 and an open group
    // of 10 frames, the text gets 3 and 10. Without the open group the total isn't known and is
    // left out.
    if (m_storedFrame < 0)
        text = message(QStringLiteral("stored_run_started"), slot);
    else if (m_storedOpen)
        text = message(QStringLiteral("stored_run_frame_of"))
                   .arg(slot, QString::number(m_storedFrame + 1), QString::number(m_document.count()));
    else
        text = message(QStringLiteral("stored_run_frame")).arg(slot, QString::number(m_storedFrame + 1));
    m_runStatus->setText(text);
    m_runStatus->show();
}

void RobotActions::storedRunProgress(int slot, int row)
{
    // Once a run has ended m_storedRun is 0, which is no slot number, so late reports about it are
    // dropped here, as are those about another slot.
    if (slot != m_storedRun || row < 0)
        return;
    m_storedFrame = row;
    showRunStatus();
    // The table and the pose view follow only the very group the robot runs.
    if (m_storedOpen && m_document.isRow(row))
        emit runRow(row);
}

void RobotActions::storedRunEnded(int slot, RobotSession::StoredRunEnd reason, const QString &errorLine)
{
    if (slot != m_storedRun)
        return;
    const OutcomeMessage outcome = OutcomeMessages::of(reason);
    // A failure shows the robot's error line in the message; every other end shows the slot's
    // number.
    const QString value = reason == RobotSession::StoredRunEnd::Failed ? errorLine : QString::number(slot);
    endStoredRun(message(outcome.key, value), outcome.kind);
}

void RobotActions::endStoredRun(const QString &text, Notifier::Kind kind)
{
    // Callers build their text from m_storedRun before the call, since it is reset here. It must
    // be 0 before storedRunChanged goes out, or updateActions() would still see a busy robot.
    m_storedRun = 0;
    m_storedFrame = -1;
    m_runStatus->setText(text);
    m_runStatus->show();
    // The log keeps how it ended; the label says it until the next run.
    m_notifier.note(text, kind);
    // Takes the highlight off the table, with -1 for no row. It has to happen before m_storedOpen
    // is reset, and only if rows were highlighted for this run in the first place.
    if (m_storedOpen)
        emit runRow(-1);
    m_storedOpen = false;
    emit storedRunChanged(0);
}

// ---- the progress strips ----

void RobotActions::beginTransfer(Transfer transfer, const QString &slot)
{
    m_transfer = transfer;
    m_transferSlot = slot;
    m_transferClock.start();
    m_done = 0;
    m_total = 0;
    for (const ProgressView &view : {m_strip, m_statusStrip}) {
        view.widget->hide();
        view.bar->setValue(0);
    }
    m_showTimer->start();
    emit transferChanged(transfer);
}

// The transfer is set to None before the signal, so listeners find the robot free. Stopping the
// timer keeps a short transfer's strip from popping up after its end.
void RobotActions::endTransfer()
{
    m_transfer = Transfer::None;
    m_showTimer->stop();
    m_strip.widget->hide();
    m_statusStrip.widget->hide();
    emit transferChanged(Transfer::None);
}

void RobotActions::showProgress(int done, int total)
{
    // Refusing a done of 0 or less matters beyond the display: showStrips() divides by m_done
    // whenever m_total is set.
    if (m_transfer == Transfer::None || total <= 0 || done <= 0)
        return;
    // A done beyond the total is cut to it, which keeps the percentage at 100 or below and the
    // time left from turning negative.
    m_done = qMin(done, total);
    m_total = total;
    if (!m_strip.widget->isHidden() || !m_statusStrip.widget->isHidden() || m_transferClock.elapsed() >= kShowAfterMs)
        showStrips();
}

void RobotActions::showStrips()
{
    if (m_transfer == Transfer::None)
        return;
    // Before the first piece is accepted the bar runs without a figure.
    const bool known = m_total > 0;
    // Widened to 64 bits before multiplying by 100, so a large byte count can't overflow int.
    const int percent = known ? int(qint64(m_done) * 100 / m_total) : 0;
    QString secondsLeft = QStringLiteral("…");
    if (known) {
        // Assumes that the rest goes at the average pace so far: 30 of 120 done after 1500 ms is
        // 25 percent and leaves 1500 * 90 / 30 = 4500 ms, shown rounded up as 5 seconds.
        const qint64 leftMs = m_transferClock.elapsed() * (m_total - m_done) / m_done;
        secondsLeft = QString::number(qint64(std::ceil(double(leftMs) / 1000.0)));
    }
    const QString percentText = known ? QString::number(percent) : QStringLiteral("0");
    QString format;
    switch (m_transfer) {
    case Transfer::Download:
        format = message(QStringLiteral("progress_download")).arg(m_transferSlot, percentText, secondsLeft);
        break;
    case Transfer::OnlineUpload:
        format = message(QStringLiteral("progress_upload")).arg(percentText, secondsLeft);
        break;
    case Transfer::Fetch:
        format = message(QStringLiteral("progress_fetch")).arg(m_transferSlot, percentText, secondsLeft);
        break;
    case Transfer::None:
        return;
    }
    for (const ProgressView &view : {m_strip, m_statusStrip}) {
        view.bar->setValue(percent);
        view.bar->setFormat(format);
        view.bar->setToolTip(format);
        // A read-back has nothing to restore and cannot be cancelled.
        view.cancel->setVisible(m_transfer != Transfer::Fetch);
        // The cancel button is enabled only as the strip appears. Doing it on every update would
        // bring back the button that cancelTransfer() has just disabled.
        if (view.widget->isHidden()) {
            view.cancel->setEnabled(true);
            view.widget->show();
        }
    }
}

// ---- results ----

void RobotActions::downloadFinished(int slot, RobotSession::TransferOutcome outcome)
{
    if (m_transfer == Transfer::Download)
        endTransfer();
    // After a success the slot holds the text that was sent. ModeMissing leaves what was
    // remembered alone; after any other outcome the slot's content is no longer certain, so its
    // text is forgotten.
    if (outcome == RobotSession::TransferOutcome::Stored || outcome == RobotSession::TransferOutcome::AlreadyStored)
        m_storedTexts.insert(slot, m_downloadText);
    else if (outcome != RobotSession::TransferOutcome::ModeMissing)
        m_storedTexts.remove(slot);
    // The message for a missing mode names the transfer mode; all others name the slot.
    tell(OutcomeMessages::of(outcome), outcome == RobotSession::TransferOutcome::ModeMissing
                                           ? TransferSettings::nameOf(m_session.transferMode())
                                           : QString::number(slot));
    if (m_session.isOpen())
        m_session.readSlots();
}

void RobotActions::transferCancelled()
{
    const QString slot = m_transferSlot;
    if (m_transfer == Transfer::Download)
        endTransfer();
    m_notifier.toast(Kind::Info, message(QStringLiteral("download_cancelled"), slot));
    if (m_session.isOpen())
        m_session.readSlots();
}

void RobotActions::eraseFinished(int slot, RobotSession::EraseOutcome outcome)
{
    // Forgetting a text merely means that a run of that slot isn't followed in the table, while
    // keeping a wrong one could highlight rows of a group the robot doesn't hold. So these two
    // outcomes forget every slot.
    if (outcome == RobotSession::EraseOutcome::AllErased || outcome == RobotSession::EraseOutcome::Failed)
        m_storedTexts.clear();
    else
        m_storedTexts.remove(slot);
    tell(OutcomeMessages::of(outcome), QString::number(slot));
    if (m_session.isOpen())
        m_session.readSlots();
}

QStringList RobotActions::storedGroups(const QStringList &files)
{
    // The groups the user stored; the online run's buffer and the program's temporaries go
    // with them unasked.
    QStringList groups;
    for (const QString &file : files) {
        bool number = false;
        const int slot = file.section(QLatin1Char('.'), 0, 0).toInt(&number);
        // Turning the number back into a file name and comparing rejects files that merely begin
        // with a number; 300 before the dot parses but is beyond the last slot.
        if (number && slot >= 1 && slot <= slotCount && file == RobotSession::fileNameOfSlot(slot))
            groups << file;
    }
    return groups;
}

void RobotActions::eraseAllListed(const QStringList &files)
{
    // Tested again because the listing arrives later than the command: the port may have closed or
    // another command started in between.
    if (!m_session.isOpen() || isBusy())
        return;
    const QStringList groups = storedGroups(files);
    if (groups.isEmpty()) {
        m_notifier.toast(Kind::Info, message(QStringLiteral("delete_all_none")));
        return;
    }
    if (m_notifier.question(message(QStringLiteral("delete_tip")),
                            message(QStringLiteral("delete_all_tip"), QString::number(groups.size()))) ==
        QMessageBox::Yes)
        m_session.eraseFiles(files);
}

void RobotActions::fetched(int slot, const QString &document)
{
    // Ended before the document is loaded, so the robot doesn't count as busy while a warning is
    // open.
    if (m_transfer == Transfer::Fetch)
        endTransfer();
    if (!loadFetched(slot, document))
        return;
    // Remembered only once the text has loaded as a group; from then on a run of this slot can be
    // followed as long as the document stays the same.
    m_storedTexts.insert(slot, document);
    m_notifier.toast(Kind::Success, message(QStringLiteral("fetch_success"), QString::number(slot)));
}

bool RobotActions::loadFetched(int slot, const QString &document)
{
    QString reason;
    if (m_documents.loadDocumentText(document, &reason))
        return true;
    m_notifier.warning(message(QStringLiteral("fetch_fail")),
                       message(QStringLiteral("fetch_not_group_tip"), QString::number(slot) + QLatin1Char('\n') + reason));
    return false;
}

void RobotActions::fetchFailed(int slot, RobotSession::FetchFailure reason)
{
    if (m_transfer == Transfer::Fetch)
        endTransfer();
    tell(OutcomeMessages::of(reason), reason == RobotSession::FetchFailure::ModeMissing
                                          ? TransferSettings::nameOf(m_session.transferMode())
                                          : QString::number(slot));
}

void RobotActions::runEnded(RobotSession::RunEnd reason)
{
    // Still an upload here means that the run ended before its first frame was reported, so the
    // progress strip has to go as well.
    if (m_transfer == Transfer::OnlineUpload)
        endTransfer();
    const OutcomeMessage outcome = OutcomeMessages::of(reason);
    // How loudly the end is told depends on its reason: a lost port opens a dialog, a planned end
    // is only noted, and the rest appear as toasts with the port's name.
    switch (reason) {
    case RobotSession::RunEnd::PortLost:
        m_notifier.information(message(QStringLiteral("runonline_stop")), message(outcome.key));
        break;
    case RobotSession::RunEnd::Finished:
        // A run that ended as planned needs no answer from the user.
        m_notifier.note(message(outcome.key));
        break;
    default:
        tell(outcome, m_session.portName());
        break;
    }
    m_onlineRunning = false;
    setRunButtonLook(false);
    emit onlineRunChanged(false);
}

// ---- the slots ----

void RobotActions::setSlots(const QMap<int, qint64> &sizes, bool known)
{
    // A listing that arrives after the port closed describes no robot any more.
    m_slotsKnown = known && m_session.isOpen();
    m_slotSizes = m_slotsKnown ? sizes : QMap<int, qint64>();
    // A slot whose size changed was stored by someone else since.
    for (auto it = m_storedTexts.begin(); it != m_storedTexts.end();) {
        // Sizes are compared in UTF-8 bytes, not in QString characters: "é" is one character but
        // two bytes. A slot missing from the listing yields -1, which no text's size equals, so
        // its text is dropped too. An unknown inventory proves nothing and keeps the texts.
        if (m_slotsKnown && m_slotSizes.value(it.key(), -1) != qint64(it.value().toUtf8().size()))
            it = m_storedTexts.erase(it);
        else
            ++it;
    }
    showSlotMarks();
    updateActions();
    emit slotsChanged();
    // Taken and reset in one step, so each waiting request is answered by one listing only and a
    // later refresh can't start the run again.
    const int slot = std::exchange(m_slotToRun, 0);
    if (slot == 0 || !m_slotsKnown)
        return;
    if (m_slotSizes.contains(slot))
        startStoredRun(slot);
    else
        m_notifier.toast(Kind::Info, message(QStringLiteral("slot_empty"), QString::number(slot)));
}

// Goes over every item and also clears those without an entry, so marks of erased slots or of a
// robot no longer connected don't linger.
void RobotActions::showSlotMarks()
{
    const QIcon mark = m_widgets.slotBox->style()->standardIcon(QStyle::SP_FileIcon);
    for (int index = 0; index < m_widgets.slotBox->count(); ++index) {
        const auto size = m_slotSizes.constFind(m_widgets.slotBox->itemText(index).toInt());
        if (size == m_slotSizes.constEnd()) {
            m_widgets.slotBox->setItemIcon(index, QIcon());
            m_widgets.slotBox->setItemData(index, QVariant(), Qt::ToolTipRole);
        } else {
            m_widgets.slotBox->setItemIcon(index, mark);
            m_widgets.slotBox->setItemData(index, message(QStringLiteral("slot_size_tip"), QString::number(*size)),
                                           Qt::ToolTipRole);
        }
    }
}

void RobotActions::setRunButtonLook(bool running)
{
    m_widgets.runOnlineButton->setStyleSheet(runButtonSheet(running));
    m_runOnline->setText(running ? message(QStringLiteral("action_stop_online"))
                                 : message(QStringLiteral("action_run_online")));
}

void RobotActions::retranslate()
{
    m_strip.cancel->setToolTip(message(QStringLiteral("progress_cancel_tip")));
    m_statusStrip.cancel->setToolTip(message(QStringLiteral("progress_cancel_tip")));
    setActionTexts(m_download, message(QStringLiteral("action_download")),
                   message(QStringLiteral("status_actionDownload")));
    setActionTexts(m_runSlot, message(QStringLiteral("action_run_slot")),
                   message(QStringLiteral("status_actionRunSlot")));
    setActionTexts(m_stop, message(QStringLiteral("action_stop")), message(QStringLiteral("status_actionStop")));
    // This caption depends on whether a run is going on, so it isn't given here;
    // setRunButtonLook() below sets it and must come after this call.
    setActionTexts(m_runOnline, QString(), message(QStringLiteral("status_actionRunOnline")));
    setActionTexts(m_eraseSlot, message(QStringLiteral("action_erase_slot")),
                   message(QStringLiteral("status_actionEraseSlot")));
    setActionTexts(m_eraseAll, message(QStringLiteral("action_erase_all")),
                   message(QStringLiteral("status_actionEraseAll")));
    setActionTexts(m_fetchSlot, message(QStringLiteral("fetch_slot")),
                   message(QStringLiteral("status_actionFetchSlot")));
    setActionTexts(m_refreshSlots, message(QStringLiteral("action_refresh_slots")),
                   message(QStringLiteral("status_actionRefreshSlots")));
    setRunButtonLook(m_onlineRunning);
    // The bar's text is built in the language of the moment, so a visible strip is written anew; a
    // hidden one gets its text when it is shown.
    if (m_transfer != Transfer::None && (!m_strip.widget->isHidden() || !m_statusStrip.widget->isHidden()))
        showStrips();
    if (m_storedRun != 0)
        showRunStatus();
    // The slots' tooltips name their sizes in the language.
    showSlotMarks();
}
