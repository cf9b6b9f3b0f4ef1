#include "window/robotactions.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <utility>

#include "core/document/framedocument.h"
#include "window/components.h"
#include "window/documentsession.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

namespace {

const QString kInfo = QStringLiteral("info");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");
constexpr int slotCount = 255;
// Shorter transfers never show the strip.
constexpr qint64 kShowAfterMs = 1000;

QAction *makeAction(QObject *owner, const char *name, const QKeySequence &key = QKeySequence())
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    keepShortcutToolTip(action);
    return action;
}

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
    m_session.setLoop(m_widgets.loopBox->isChecked());

    // The strip floats over the table, so the layout never moves.
    m_strip = new QWidget(m_widgets.table);
    m_strip->setObjectName(QStringLiteral("transferProgress"));
    m_strip->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    m_progressBar = new QProgressBar(m_strip);
    m_progressBar->setObjectName(QStringLiteral("transferProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(true);
    m_progressBar->setMaximumHeight(18);
    row->addWidget(m_progressBar, 1);
    m_cancelButton = new QToolButton(m_strip);
    m_cancelButton->setObjectName(QStringLiteral("transferCancelButton"));
    m_cancelButton->setIcon(m_strip->style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setMaximumHeight(18);
    row->addWidget(m_cancelButton);
    m_strip->hide();
    // The table's own scroll bars and viewport move with it; the strip follows them.
    m_widgets.table->installEventFilter(this);
    m_widgets.table->viewport()->installEventFilter(this);
    connect(m_cancelButton, &QToolButton::clicked, this, &RobotActions::cancelTransfer);

    connect(&m_session, &RobotSession::transferProgress, this, &RobotActions::showProgress);
    connect(&m_session, &RobotSession::transferCancelled, this, &RobotActions::transferCancelled);
    connect(&m_session, &RobotSession::downloadFinished, this, &RobotActions::downloadFinished);
    connect(&m_session, &RobotSession::eraseFinished, this, &RobotActions::eraseFinished);
    connect(&m_session, &RobotSession::eraseAllListed, this, &RobotActions::eraseAllListed);
    connect(&m_session, &RobotSession::fetched, this, &RobotActions::fetched);
    connect(&m_session, &RobotSession::fetchFailed, this, &RobotActions::fetchFailed);
    connect(&m_session, &RobotSession::runEnded, this, &RobotActions::runEnded);
    connect(&m_session, &RobotSession::runProgress, this, [this](int row) {
        // The upload is over once the robot reports the first frame of the run.
        if (m_transfer == Transfer::OnlineUpload)
            endTransfer();
        emit runRow(row);
    });
    connect(&m_session, &RobotSession::slotsRead, this,
            [this](const QMap<int, qint64> &sizes) { setSlots(sizes, true); });
    connect(&m_session, &RobotSession::slotsReadFailed, this, [this] { setSlots({}, false); });
    connect(&m_session, &RobotSession::closed, this, &RobotActions::robotDisconnected);
    connect(m_widgets.slotBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { updateEnabled(); });
    setRunButtonLook(false);
    updateEnabled();
}

RobotActions::~RobotActions() = default;

QString RobotActions::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

int RobotActions::currentSlot() const
{
    return m_widgets.slotBox->currentText().toInt();
}

void RobotActions::setCurrentSlot(int slot)
{
    if (slot >= 1 && slot <= slotCount)
        m_widgets.slotBox->setCurrentIndex(slot - 1);
}

bool RobotActions::requirePort()
{
    if (m_session.isOpen())
        return true;
    m_notifier.toast(kInfo, message(QStringLiteral("connect_first")));
    return false;
}

void RobotActions::updateEnabled()
{
    // One transfer at a time: the robot's file system and the line are busy meanwhile.
    const bool idle = m_transfer == Transfer::None;
    for (QAction *action : {m_download, m_runSlot, m_eraseSlot, m_eraseAll, m_fetchSlot})
        action->setEnabled(idle);
    // The online run's button stops its own upload.
    m_runOnline->setEnabled(idle || m_transfer == Transfer::OnlineUpload);
}

// ---- asking ----

void RobotActions::download()
{
    if (m_session.isOnlineRunning() || m_transfer != Transfer::None || !requirePort())
        return;
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return;
    }
    const int slot = currentSlot();
    if (m_slotSizes.contains(slot) &&
        m_notifier.question(message(QStringLiteral("download")),
                            message(QStringLiteral("download_replace_tip"), QString::number(slot))) != QMessageBox::Yes)
        return;
    beginTransfer(Transfer::Download, QString::number(slot));
    m_session.download(slot, m_document.documentText());
}

void RobotActions::runSlot()
{
    runSlotNumber(currentSlot());
}

void RobotActions::runSlotNumber(int slot)
{
    if (m_session.isOnlineRunning() || m_transfer != Transfer::None || !requirePort())
        return;
    // The robot would run nothing and say nothing about it. The inventory may be older than
    // what another program stored since: it is read again before the user is told.
    if (m_slotsKnown && !m_slotSizes.contains(slot)) {
        m_slotToRun = slot;
        m_session.readSlots();
        return;
    }
    m_session.runStored(slot);
}

void RobotActions::stop()
{
    if (!requirePort())
        return;
    // Stop stops whatever moves the robot: an online run (also one still uploading, which
    // then never starts) as well as a stored group.
    if (m_session.isOnlineRunning())
        stopOnlineRun();
    else
        m_session.stopStored();
}

void RobotActions::eraseSlot()
{
    eraseSlotNumber(currentSlot());
}

void RobotActions::eraseSlotNumber(int slot)
{
    if (m_session.isOnlineRunning() || m_transfer != Transfer::None || !requirePort())
        return;
    if (m_notifier.question(message(QStringLiteral("delete_tip")),
                            message(QStringLiteral("delete_file_tip"), QString::number(slot))) != QMessageBox::Yes)
        return;
    m_session.eraseOne(slot);
}

void RobotActions::eraseAll()
{
    if (m_session.isOnlineRunning() || m_transfer != Transfer::None || !requirePort())
        return;
    // The question names the number of groups, so the listing comes first (eraseAllListed()).
    m_session.listForEraseAll();
}

void RobotActions::fetchSlot()
{
    fetchSlotNumber(currentSlot());
}

void RobotActions::fetchSlotNumber(int slot)
{
    if (m_session.isOnlineRunning() || m_transfer != Transfer::None || !requirePort())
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
    if (!m_session.isOnlineRunning()) {
        if (m_transfer != Transfer::None)
            return;
        beginTransfer(Transfer::OnlineUpload);
        m_session.startOnlineRun(m_document.documentText());
        m_onlineRunning = true;
        setRunButtonLook(true);
        emit onlineRunChanged(true);
        return;
    }
    stopOnlineRun();
}

void RobotActions::stopOnlineRun()
{
    if (m_transfer == Transfer::OnlineUpload)
        endTransfer();
    m_session.stopOnlineRun();
    m_onlineRunning = false;
    setRunButtonLook(false);
    emit onlineRunChanged(false);
}

void RobotActions::cancelTransfer()
{
    if (m_transfer != Transfer::Download && m_transfer != Transfer::OnlineUpload)
        return;
    m_cancelButton->setEnabled(false);
    m_session.cancelTransfer();
}

void RobotActions::robotConnected()
{
    if (m_session.isOpen())
        m_session.readSlots();
}

void RobotActions::robotDisconnected()
{
    // Results for a closed connection are dropped: a transfer in flight never reports.
    if (m_transfer != Transfer::None)
        endTransfer();
    setSlots({}, false);
}

// ---- the progress strip ----

void RobotActions::beginTransfer(Transfer transfer, const QString &slot)
{
    m_transfer = transfer;
    m_transferSlot = slot;
    m_transferClock.start();
    m_strip->hide();
    m_progressBar->setValue(0);
    updateEnabled();
    emit transferChanged(transfer);
}

void RobotActions::endTransfer()
{
    m_transfer = Transfer::None;
    m_strip->hide();
    updateEnabled();
    emit transferChanged(Transfer::None);
}

void RobotActions::showProgress(int done, int total)
{
    if (m_transfer == Transfer::None || total <= 0 || done <= 0)
        return;
    const qint64 elapsed = m_transferClock.elapsed();
    if (!m_strip->isVisible() && elapsed <= kShowAfterMs)
        return;
    done = qMin(done, total);
    const int percent = int(qint64(done) * 100 / total);
    const qint64 leftMs = elapsed * (total - done) / done;
    const QString secondsLeft = QString::number(qint64(std::ceil(double(leftMs) / 1000.0)));
    const QString percentText = QString::number(percent);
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
    m_progressBar->setValue(percent);
    m_progressBar->setFormat(format);
    // A read-back has nothing to restore and cannot be cancelled.
    m_cancelButton->setVisible(m_transfer != Transfer::Fetch);
    m_cancelButton->setEnabled(true);
    if (!m_strip->isVisible()) {
        placeStrip();
        m_strip->show();
        m_strip->raise();
    }
}

void RobotActions::placeStrip()
{
    // Over the bottom edge of the rows' area, inside the table's frame.
    const QRect area = m_widgets.table->viewport()->geometry();
    const int height = qMin(m_strip->sizeHint().height(), area.height());
    m_strip->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

bool RobotActions::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_widgets.table || watched == m_widgets.table->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeStrip();
    return QObject::eventFilter(watched, event);
}

// ---- results ----

void RobotActions::downloadFinished(int slot, RobotSession::TransferOutcome outcome)
{
    if (m_transfer == Transfer::Download)
        endTransfer();
    switch (outcome) {
    case RobotSession::TransferOutcome::Stored:
        m_notifier.toast(kSuccess, message(QStringLiteral("download_success")));
        break;
    case RobotSession::TransferOutcome::NotStored:
        m_notifier.toast(kError, message(QStringLiteral("download_fail")));
        break;
    case RobotSession::TransferOutcome::Unknown:
        m_notifier.toast(kError, message(QStringLiteral("download_unknown"), QString::number(slot)));
        break;
    }
    if (m_session.isOpen())
        m_session.readSlots();
}

void RobotActions::transferCancelled()
{
    const QString slot = m_transferSlot;
    if (m_transfer == Transfer::Download)
        endTransfer();
    m_notifier.toast(kInfo, message(QStringLiteral("download_cancelled"), slot));
    if (m_session.isOpen())
        m_session.readSlots();
}

void RobotActions::eraseFinished(int slot, RobotSession::EraseOutcome outcome)
{
    switch (outcome) {
    case RobotSession::EraseOutcome::Erased:
        m_notifier.toast(kSuccess, message(QStringLiteral("delete_file_success")));
        break;
    case RobotSession::EraseOutcome::AllErased:
        m_notifier.toast(kSuccess, message(QStringLiteral("delete_all_file_success")));
        break;
    case RobotSession::EraseOutcome::Failed:
        m_notifier.toast(kError, message(QStringLiteral("delete_file_fail")));
        break;
    case RobotSession::EraseOutcome::NotSent:
        m_notifier.toast(kInfo, message(QStringLiteral("connect_first")));
        break;
    case RobotSession::EraseOutcome::SlotEmpty:
        m_notifier.toast(kInfo, message(QStringLiteral("slot_empty"), QString::number(slot)));
        break;
    case RobotSession::EraseOutcome::NotErased:
        m_notifier.toast(kError, message(QStringLiteral("delete_file_not_erased")));
        break;
    case RobotSession::EraseOutcome::Unknown:
        m_notifier.toast(kError, message(QStringLiteral("delete_file_unknown"), QString::number(slot)));
        break;
    }
    if (m_session.isOpen())
        m_session.readSlots();
}

void RobotActions::eraseAllListed(const QStringList &files)
{
    if (!m_session.isOpen() || m_session.isOnlineRunning())
        return;
    if (files.isEmpty()) {
        m_notifier.toast(kInfo, message(QStringLiteral("delete_all_none")));
        return;
    }
    if (m_notifier.question(message(QStringLiteral("delete_tip")),
                            message(QStringLiteral("delete_all_tip"), QString::number(files.size()))) ==
        QMessageBox::Yes)
        m_session.eraseFiles(files);
}

void RobotActions::fetched(int slot, const QString &document)
{
    if (m_transfer == Transfer::Fetch)
        endTransfer();
    QString reason;
    if (!m_documents.loadDocumentText(document, &reason)) {
        m_notifier.warning(
            message(QStringLiteral("fetch_fail")),
            message(QStringLiteral("fetch_not_group_tip"), QString::number(slot) + QLatin1Char('\n') + reason));
        return;
    }
    m_notifier.toast(kSuccess, message(QStringLiteral("fetch_success"), QString::number(slot)));
}

void RobotActions::fetchFailed(int slot, RobotSession::FetchFailure reason)
{
    if (m_transfer == Transfer::Fetch)
        endTransfer();
    switch (reason) {
    case RobotSession::FetchFailure::SlotEmpty:
        m_notifier.toast(kInfo, message(QStringLiteral("slot_empty"), QString::number(slot)));
        break;
    case RobotSession::FetchFailure::NotText:
        m_notifier.toast(kError, message(QStringLiteral("fetch_not_text"), QString::number(slot)));
        break;
    case RobotSession::FetchFailure::Failed:
        m_notifier.toast(kError, message(QStringLiteral("fetch_fail")));
        break;
    }
}

void RobotActions::runEnded(RobotSession::RunEnd reason)
{
    if (m_transfer == Transfer::OnlineUpload)
        endTransfer();
    switch (reason) {
    case RobotSession::RunEnd::PortLost:
        m_notifier.information(message(QStringLiteral("runonline_stop")),
                               message(QStringLiteral("disconnect_to_stop")));
        break;
    case RobotSession::RunEnd::Finished:
        // A run that ended as planned needs no answer from the user.
        m_notifier.note(message(QStringLiteral("runonline_over")));
        break;
    case RobotSession::RunEnd::UploadFailed:
        m_notifier.toast(kError, message(QStringLiteral("download_fail")));
        break;
    case RobotSession::RunEnd::StartFailed:
        m_notifier.toast(kError, message(QStringLiteral("runonline_start_failed")));
        break;
    case RobotSession::RunEnd::NoReply:
        m_notifier.toast(kError, message(QStringLiteral("robot_no_answer"), m_session.portName()));
        break;
    case RobotSession::RunEnd::Silent:
        m_notifier.toast(kError, message(QStringLiteral("runonline_silent")));
        break;
    case RobotSession::RunEnd::Cancelled:
        // The user cancelled the upload: nothing to tell.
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
    showSlotMarks();
    updateEnabled();
    emit slotsChanged();
    const int slot = std::exchange(m_slotToRun, 0);
    if (slot == 0 || !m_slotsKnown)
        return;
    if (m_slotSizes.contains(slot))
        m_session.runStored(slot);
    else
        m_notifier.toast(kInfo, message(QStringLiteral("slot_empty"), QString::number(slot)));
}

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
    m_cancelButton->setToolTip(message(QStringLiteral("progress_cancel_tip")));
    setRunButtonLook(m_onlineRunning);
    // The slots' tooltips name their sizes in the language.
    showSlotMarks();
}
