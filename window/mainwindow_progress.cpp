// The window's side of long tasks: a slim strip over the table's bottom edge that says
// what a download, an online run's upload or a read-back is doing, and cancels the first
// two. It floats over the table, so the fixed layout never moves.
#include "window/mainwindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

#include <cmath>

#include "core/i18n/languageTool.h"
#include "engine/robotlink.h"
#include "window/components.h"

namespace {

// Shorter tasks never show the strip.
constexpr qint64 kShowAfterMs = 1000;

} // namespace

// Builds the strip once, hidden, and leaves showing it to showTransferProgress(). The session's
// closing signals are wired here, and each handler checks m_progressTask first, so the end of one
// kind of task cannot hide the strip of another. beginProgress() and the other methods use these
// widgets unchecked, so this has to run before them.
void MainWindow::initProgress()
{
    m_progressStrip = new QWidget(tableWidget);
    m_progressStrip->setObjectName(QStringLiteral("transferProgress"));
    m_progressStrip->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_progressStrip);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    m_progressBar = new QProgressBar(m_progressStrip);
    m_progressBar->setObjectName(QStringLiteral("transferProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(true);
    m_progressBar->setMaximumHeight(18);
    row->addWidget(m_progressBar, 1);
    m_progressCancel = new QToolButton(m_progressStrip);
    m_progressCancel->setObjectName(QStringLiteral("transferCancelButton"));
    m_progressCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_progressCancel->setAutoRaise(true);
    m_progressCancel->setMaximumHeight(18);
    row->addWidget(m_progressCancel);
    m_progressStrip->hide();
    // The table's own scroll bars and viewport move with it; the strip follows them.
    tableWidget->installEventFilter(this);
    tableWidget->viewport()->installEventFilter(this);
    retranslateProgress();

    connect(m_progressCancel, &QToolButton::clicked, this, &MainWindow::cancelTransferClick);
    connect(lanComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::retranslateProgress);
    connect(m_session.get(), &RobotSession::transferProgress, this, &MainWindow::showTransferProgress);
    connect(m_session.get(), &RobotSession::transferCancelled, this, &MainWindow::transferCancelledShow);
    connect(m_session.get(), &RobotSession::downloadFinished, this, [this] {
        if (m_progressTask == LongTask::Download)
            endProgress();
    });
    // Covers a run that ends before it has reported a frame; after the first frame the task is
    // already None and this does nothing.
    connect(m_session.get(), &RobotSession::runEnded, this, [this] {
        if (m_progressTask == LongTask::OnlineUpload)
            endProgress();
    });
    // The upload is over once the robot reports the first frame of the run.
    connect(m_session.get(), &RobotSession::runProgress, this, [this] {
        if (m_progressTask == LongTask::OnlineUpload)
            endProgress();
    });
    // Shared by success and failure, so the strip goes away whichever way a read-back ends.
    const auto fetchOver = [this] {
        if (m_progressTask == LongTask::Fetch)
            endProgress();
    };
    connect(m_session.get(), &RobotSession::fetched, this, fetchOver);
    connect(m_session.get(), &RobotSession::fetchFailed, this, fetchOver);
}

// message() looks texts up by lan, so the tooltip changes language only if lan has been set before
// this runs.
void MainWindow::retranslateProgress()
{
    m_progressCancel->setToolTip(message(QStringLiteral("progress_cancel_tip")));
}

// Starts the clock that both the display delay and the time estimate rely on. The strip stays
// hidden even if an earlier task was showing it, until a progress report arrives late enough.
void MainWindow::beginProgress(LongTask task, const QString &slot)
{
    m_progressTask = task;
    m_progressSlot = slot;
    m_progressClock.start();
    m_progressStrip->hide();
    m_progressBar->setValue(0);
}

void MainWindow::endProgress()
{
    m_progressTask = LongTask::None;
    m_progressStrip->hide();
}

void MainWindow::showTransferProgress(int done, int total)
{
    // Zero done would divide by zero in the estimate below, and zero total in the percentage.
    if (m_progressTask == LongTask::None || total <= 0 || done <= 0)
        return;
    const qint64 elapsed = m_progressClock.elapsed();
    // The delay applies only to the first showing; a visible strip is updated by each report.
    if (!m_progressStrip->isVisible() && elapsed <= kShowAfterMs)
        return;
    // Keeps the percentage at 100 or less and the remaining time from going negative if more is
    // reported than the total.
    done = qMin(done, total);
    // Widened before multiplying, since done * 100 could overflow an int.
    const int percent = int(qint64(done) * 100 / total);
    // Assumes the rest goes at the average speed so far: 40 of 100 after 1500 ms gives 1500 * 60 /
    // 40 = 2250 ms, shown as 3 seconds because the next line rounds up.
    const qint64 leftMs = elapsed * (total - done) / done;
    const QString secondsLeft = QString::number(qint64(std::ceil(double(leftMs) / 1000.0)));
    const QString percentText = QString::number(percent);
    QString key;
    QStringList values;
    switch (m_progressTask) {
    case LongTask::Download:
        key = QStringLiteral("progress_download");
        values = QStringList{m_progressSlot, percentText, secondsLeft};
        break;
    case LongTask::OnlineUpload:
        key = QStringLiteral("progress_upload");
        values = QStringList{percentText, secondsLeft};
        break;
    case LongTask::Fetch:
        key = QStringLiteral("progress_fetch");
        values = QStringList{m_progressSlot, percentText, secondsLeft};
        break;
    case LongTask::None:
        return;
    }
    m_progressBar->setValue(percent);
    // The texts number their values (%1, %2, ...) so that each language may order them.
    QString format = LanguageTool::getTranslateStr(lan, key);
    // Each arg() call fills the lowest-numbered marker left, so the order of values above must
    // match the numbering in the texts.
    for (const QString &value : qAsConst(values))
        format = format.arg(value);
    m_progressBar->setFormat(format);
    // A read-back has nothing to restore and cannot be cancelled.
    m_progressCancel->setVisible(m_progressTask != LongTask::Fetch);
    m_progressCancel->setEnabled(true);
    if (!m_progressStrip->isVisible()) {
        placeProgressStrip();
        m_progressStrip->show();
        m_progressStrip->raise();
    }
}

// Only asks the session to cancel; the strip stays until one of the session's signals ends the
// task.
void MainWindow::cancelTransferClick()
{
    if (m_progressTask != LongTask::Download && m_progressTask != LongTask::OnlineUpload)
        return;
    // Stays disabled until the next progress report enables it again.
    m_progressCancel->setEnabled(false);
    m_session->cancelTransfer();
}

void MainWindow::transferCancelledShow()
{
    const QString slot = m_progressSlot;
    // An online upload is not ended here; its strip goes with runEnded or runProgress.
    if (m_progressTask == LongTask::Download)
        endProgress();
    toolTip->showText(QStringLiteral("info"), message(QStringLiteral("download_cancelled"), slot));
    Button_Download->setEnabled(true);
    if (m_session->isOpen())
        m_session->readSlots();
}

void MainWindow::placeProgressStrip()
{
    // Over the bottom edge of the rows' area, inside the table's frame.
    const QRect area = tableWidget->viewport()->geometry();
    // Limited to the viewport's height, so a very low table does not push the strip above the
    // rows' area.
    const int height = qMin(m_progressStrip->sizeHint().height(), area.height());
    // QRect::bottom() is top + height - 1, hence the + 1: an area from y 25 with height 200 has
    // bottom 224, and a strip 20 high starts at 205 and ends at 224.
    m_progressStrip->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

// The viewport is watched as well because it can change size while the table does not, as when a
// scroll bar appears. The event is passed on to the base class, so the table still handles it.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == tableWidget || (tableWidget && watched == tableWidget->viewport())) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move) && m_progressStrip)
        placeProgressStrip();
    return QWidget::eventFilter(watched, event);
}
