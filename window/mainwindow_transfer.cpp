// The window's side of the slot inventory, the read-back of a slot and the erase-all
// question: which slots hold a group, what a click on them asks, and how results show.
#include "window/mainwindow.h"

#include <QAction>
#include <QIcon>
#include <QStyle>

#include "window/dialogs.h"
#include "engine/robotlink.h"
#include "window/components.h"

namespace {
const QString kInfo = QStringLiteral("info");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");
} // namespace

// Needs the combo boxes and m_session to exist already: retranslateTransfer() runs at once and
// reaches the session through showSlots(). The action must be created before that call, which sets
// its text.
void MainWindow::initTransfer()
{
    actionFetchSlot = new QAction(this);
    actionFetchSlot->setObjectName(QStringLiteral("actionFetchSlot"));
    comboBox_action->addAction(actionFetchSlot);
    comboBox_action->setContextMenuPolicy(Qt::ActionsContextMenu);
    retranslateTransfer();

    connect(actionFetchSlot, &QAction::triggered, this, &MainWindow::fetchSlotClick);
    // After the language switch, which is connected first.
    connect(lanComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::retranslateTransfer);
    // The first listing of a connection waits for an answered handshake. The port is tested again
    // because it may have closed by the time the signal is handled.
    connect(m_session.get(), &RobotSession::handshakeFinished, this, [this](const QString &, bool answered) {
        if (answered && m_session->isOpen())
            m_session->readSlots();
    });
    // A closed port and a failed listing both remove the marks, so old marks never stand in for a
    // listing that did not come.
    connect(m_session.get(), &RobotSession::closed, this, &MainWindow::clearSlotMarks);
    connect(m_session.get(), &RobotSession::slotsRead, this, &MainWindow::showSlots);
    connect(m_session.get(), &RobotSession::slotsReadFailed, this, &MainWindow::clearSlotMarks);
    connect(m_session.get(), &RobotSession::eraseAllListed, this, &MainWindow::eraseAllAsk);
    connect(m_session.get(), &RobotSession::fetched, this, &MainWindow::fetchedShow);
    connect(m_session.get(), &RobotSession::fetchFailed, this, &MainWindow::fetchFailedShow);
}

void MainWindow::retranslateTransfer()
{
    actionFetchSlot->setText(message(QStringLiteral("fetch_slot")));
    // Shows the stored listing again to rebuild the size tips in the new language. Passing the
    // member to a method that assigns it works because the conditional there makes a copy first.
    showSlots(m_slotSizes);
}

void MainWindow::showSlots(const QMap<int, qint64> &sizes)
{
    // A listing that arrives after the port closed describes no robot any more.
    m_slotSizes = m_session->isOpen() ? sizes : QMap<int, qint64>();
    const QIcon mark = style()->standardIcon(QStyle::SP_FileIcon);
    // Items are matched by the number in their text, not by their position. For an item reading
    // "7", the map is searched for key 7, whatever its index.
    for (int index = 0; index < comboBox_action->count(); ++index) {
        const auto size = m_slotSizes.constFind(comboBox_action->itemText(index).toInt());
        if (size == m_slotSizes.constEnd()) {
            // Icon and tip are cleared explicitly, since the item may still carry them from an
            // earlier listing, before its slot was erased.
            comboBox_action->setItemIcon(index, QIcon());
            comboBox_action->setItemData(index, QVariant(), Qt::ToolTipRole);
        } else {
            comboBox_action->setItemIcon(index, mark);
            comboBox_action->setItemData(index, message(QStringLiteral("slot_size_tip"), QString::number(*size)),
                                         Qt::ToolTipRole);
        }
    }
}

// Also empties m_slotSizes, so downloadClick() asks no replace question until the next successful
// listing.
void MainWindow::clearSlotMarks()
{
    showSlots({});
}

void MainWindow::eraseAllAsk(const QStringList &files)
{
    // eraseAll() tested this before it asked for the listing, but the port may have closed or an
    // online run begun while the reply was on its way.
    if (!m_session->isOpen() || m_session->isOnlineRunning())
        return;
    if (files.isEmpty()) {
        toolTip->showText(kInfo, message(QStringLiteral("delete_all_none")));
        return;
    }
    // The count shown and the files erased come from the same list: with three names the question
    // says 3, and exactly those three go to eraseFiles().
    const QMessageBox::StandardButton answer =
        Dialogs::question(this, message(QStringLiteral("delete_tip")),
                          message(QStringLiteral("delete_all_tip"), QString::number(files.size())));
    if (answer == QMessageBox::Yes)
        m_session->eraseFiles(files);
}

// Only starts the transfer. The table stays as it is until fetchedShow() receives the text, and a
// failed transfer ends in fetchFailedShow() without touching it.
void MainWindow::fetchSlotClick()
{
    if (m_session->isOnlineRunning() || !requirePort())
        return;
    beginProgress(LongTask::Fetch, comboBox_action->currentText());
    m_session->fetch(comboBox_action->currentText().toInt());
}

bool MainWindow::loadFetchedDocument(const QString &document, QString *error)
{
    return openActionFileUpdate(document, false, error);
}

void MainWindow::fetchedShow(int slot, const QString &document)
{
    QString reason;
    // On failure the method returns before the path label is cleared. Slot and reason share one
    // placeholder: slot 3 gives "3", a line break and then the reason.
    if (!loadFetchedDocument(document, &reason)) {
        Dialogs::warning(
            this, message(QStringLiteral("fetch_fail")),
            message(QStringLiteral("fetch_not_group_tip"), QString::number(slot) + QLatin1Char('\n') + reason));
        return;
    }
    // The table no longer holds the frames of the file named there.
    filePathLabel->clear();
    toolTip->showText(kSuccess, message(QStringLiteral("fetch_success"), QString::number(slot)));
}

void MainWindow::fetchFailedShow(int slot, RobotSession::FetchFailure reason)
{
    // An empty slot is an answer and not a fault, so it shows as info; the other two reasons show
    // as errors.
    switch (reason) {
    case RobotSession::FetchFailure::SlotEmpty:
        toolTip->showText(kInfo, message(QStringLiteral("slot_empty"), QString::number(slot)));
        break;
    case RobotSession::FetchFailure::NotText:
        toolTip->showText(kError, message(QStringLiteral("fetch_not_text"), QString::number(slot)));
        break;
    case RobotSession::FetchFailure::Failed:
        toolTip->showText(kError, message(QStringLiteral("fetch_fail")));
        break;
    }
}
