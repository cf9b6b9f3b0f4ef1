/*
 * Keeps a dock table with a row for each robot of the fleet and sends group commands to several
 * robots at once. A command works out its target ports, notes how many there are and hands the
 * work to the fleet; the answers come back as signals that name a port, and the row is looked up
 * from that port each time. Progress and log lines are collected first and written out by one
 * shared timer, while verdicts go into their row at once and are counted for the summary shown
 * when the task ends. Code that writes into cells blocks the table's signals, because the table's
 * change signal is also how a typed name is noticed.
 */
#include "window/robotlistpanel.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QMessageBox>
#include <QMetaEnum>
#include <QProgressBar>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "core/document/framedocument.h"
#include "engine/link/networkaddress.h"
#include "engine/link/secretstore.h"
#include "engine/portlist.h"
#include "engine/robotsession.h"
#include "window/components.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/portpanel.h"
#include "window/robotactions.h"

namespace {

const QString kNamesGroup = QStringLiteral("robotNames");

QAction *makeAction(QObject *owner, const char *name, const QKeySequence &key = QKeySequence())
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    keepShortcutToolTip(action);
    return action;
}

// The connection light's picture and colour for a state.
QString statePicture(RobotFleet::State state)
{
    // There is no default branch, so a compiler that checks enum switches can point here when a
    // state is added. A state without a branch would get the not-connected picture.
    switch (state) {
    case RobotFleet::State::Connected:
        return QStringLiteral(":/images/connect.png");
    case RobotFleet::State::PortOpen:
        return QStringLiteral(":/images/portopen.png");
    case RobotFleet::State::NotConnected:
        break;
    }
    return QStringLiteral(":/images/disconnect.png");
}

// The cases run parallel to those of statePicture(); a new state needs a branch in both, or its
// light and its text colour disagree.
QColor stateColour(RobotFleet::State state)
{
    switch (state) {
    case RobotFleet::State::Connected:
        return QColor(0x2e, 0x7d, 0x32);
    case RobotFleet::State::PortOpen:
        return QColor(0xb2, 0x6a, 0x00);
    case RobotFleet::State::NotConnected:
        break;
    }
    return QColor(0xc6, 0x28, 0x28);
}

// A settings key for a port: its slashes would make groups of it.
QString nameKey(const QString &port)
{
    // Percent-encoding turns /dev/ttyUSB0 into %2Fdev%2FttyUSB0, so the key is
    // robotNames/%2Fdev%2FttyUSB0, a single entry in one group. The result is plain ASCII, which
    // is why fromLatin1() loses nothing.
    return kNamesGroup + QLatin1Char('/') + QString::fromLatin1(port.toUtf8().toPercentEncoding());
}

} // namespace

RobotListPanel::RobotListPanel(RobotSession &own, FrameDocument &document, const RobotActions &robotActions,
                               Notifier &notifier, const LanguageController &language, QWidget *window)
    : QObject(window), m_own(own), m_document(document), m_robotActions(robotActions), m_notifier(notifier),
      m_language(language), m_texts{language, {}}
{
    setObjectName(QStringLiteral("robotListPanel"));
    // One tick in 40 ms means at most about 25 redraws a second, however many reports come in
    // between.
    m_refresh.setInterval(40);
    connect(&m_refresh, &QTimer::timeout, this, &RobotListPanel::refresh);
    m_dock = new QDockWidget(window);
    m_dock->setObjectName(QStringLiteral("robotList"));
    m_dock->toggleViewAction()->setObjectName(QStringLiteral("actionShowRobotList"));
    m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                        QDockWidget::DockWidgetFloatable);
    m_table = new QTableWidget(0, ColumnCount, m_dock);
    m_table->setObjectName(QStringLiteral("robotTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // These triggers hold for the whole table; addRow() takes the editable flag from the other
    // text cells, so that only the name can be typed over.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_dock->setWidget(m_table);

    m_addRobot = makeAction(this, "actionAddRobot");
    m_removeRobot = makeAction(this, "actionRemoveRobot");
    m_downloadAll = makeAction(this, "actionDownloadAll");
    m_runAll = makeAction(this, "actionRunAll");
    // Reaches every robot in any state: the window's shortcut, wherever the focus is.
    m_stopAll = makeAction(this, "actionStopAll", QKeySequence(Qt::Key_Escape));
    m_eraseSlotAll = makeAction(this, "actionEraseSlotAll");
    m_playAll = makeAction(this, "actionPlayAll");
    m_stopAll->setShortcutContext(Qt::WindowShortcut);
    m_downloadAll->setIcon(QIcon(QStringLiteral(":/images/download.png")));
    m_runAll->setIcon(QIcon(QStringLiteral(":/images/run.png")));
    m_stopAll->setIcon(QIcon(QStringLiteral(":/images/stop.png")));
    // A window shortcut works through a widget that holds the action. With the action on the
    // window itself, Escape still stops the robots while the dock is closed.
    window->addAction(m_stopAll);
    connect(m_addRobot, &QAction::triggered, this, &RobotListPanel::addRobot);
    connect(m_removeRobot, &QAction::triggered, this, &RobotListPanel::removeSelected);
    connect(m_downloadAll, &QAction::triggered, this, &RobotListPanel::downloadAll);
    connect(m_runAll, &QAction::triggered, this, &RobotListPanel::runAll);
    connect(m_stopAll, &QAction::triggered, this, &RobotListPanel::stopAll);
    connect(m_eraseSlotAll, &QAction::triggered, this, &RobotListPanel::eraseSlotAll);
    connect(m_playAll, &QAction::triggered, this, &RobotListPanel::playAll);
    // With the policy set below, the table's own action list is its context menu, so no menu has
    // to be built.
    m_table->addActions({m_addRobot, m_removeRobot});
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(&m_fleet, &RobotFleet::robotAdded, this, &RobotListPanel::addRow);
    connect(&m_fleet, &RobotFleet::robotRemoved, this, &RobotListPanel::removeRow);
    connect(&m_fleet, &RobotFleet::robotChanged, this, &RobotListPanel::showRobot);
    connect(&m_fleet, &RobotFleet::progress, this, &RobotListPanel::showProgress);
    connect(&m_fleet, &RobotFleet::verdictReached, this, &RobotListPanel::showVerdict);
    connect(&m_fleet, &RobotFleet::taskFinished, this, &RobotListPanel::taskFinished);
    // Selecting a row also makes its robot the current one. Clearing the selection leaves the
    // current robot as it was, as long as the table still has a current row or none at all.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_table->currentRow();
        if (row >= 0 && m_table->item(row, PortColumn))
            setCurrentPort(m_table->item(row, PortColumn)->text());
        updateEnabled();
    });
    // Reached by edits of the user, since the panel's own writes block the table's signals. The
    // comparison with nameOf() skips edits that change nothing; typing "Left " over "Left" does
    // differ, and setName() then puts the trimmed text back into the cell.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != NameColumn || !m_table->item(item->row(), PortColumn))
            return;
        const QString port = m_table->item(item->row(), PortColumn)->text();
        if (item->text() != nameOf(port))
            setName(port, item->text());
    });
    // Adopted only after the signals are connected and the table is built, so that what the fleet
    // reports about the window's own robot finds its row handlers ready.
    m_fleet.adopt(&m_own);
    retranslate();
    updateEnabled();
}

RobotListPanel::~RobotListPanel() = default;

QList<QAction *> RobotListPanel::actions() const
{
    return {m_addRobot, m_removeRobot, m_downloadAll, m_runAll, m_stopAll, m_eraseSlotAll, m_playAll};
}

QString RobotListPanel::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

// Serves only texts without a value to fill in; those with one go through
// RobotListPanel::message(). The cache holds one language, so retranslate() has to empty it.
QString RobotListPanel::Texts::message(const QString &key) const
{
    // Thirty rows change at once at the end of a task: each text is looked up once.
    auto it = words.constFind(key);
    // A miss is stored and then read through the iterator insert() returns, so hit and miss end in
    // the same return.
    if (it == words.constEnd())
        it = words.insert(key, language.message(key));
    return *it;
}

// The port's text is the identity of a row. Row numbers shift when a robot is removed, so callers
// look the row up each time and must expect -1 for a robot that has gone.
int RobotListPanel::rowOf(const QString &port) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, PortColumn) && m_table->item(row, PortColumn)->text() == port)
            return row;
    }
    return -1;
}

// Gives what the user reads in a cell, and an empty string for an unknown port. The progress
// column needs its own way because it holds a bar and no table item.
QString RobotListPanel::cellText(const QString &port, Column column) const
{
    const int row = rowOf(port);
    if (row < 0)
        return QString();
    if (column == ProgressColumn) {
        const auto *bar = qobject_cast<QProgressBar *>(m_table->cellWidget(row, ProgressColumn));
        // isHidden() asks whether the bar itself was hidden. isVisible() would also be false while
        // the dock is closed, and a running transfer would then seem to have no progress.
        if (!bar || bar->isHidden())
            return QString();
        // A busy bar (a run's frame) shows its format alone.
        return bar->maximum() == 0 ? bar->format() : bar->text();
    }
    const QTableWidgetItem *item = m_table->item(row, column);
    return item ? item->text() : QString();
}

// The ports a group command goes to. One selected row does not narrow it, because a click that
// merely picks the current robot selects a row too: with five robots, selecting none or one gives
// the fleet's five, selecting three gives those three.
QStringList RobotListPanel::targets() const
{
    QStringList selected;
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    // Rows picked with Ctrl need not be neighbours, so the selection can come as several ranges.
    for (const QTableWidgetSelectionRange &range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            selected << m_table->item(row, PortColumn)->text();
    }
    return selected.size() > 1 ? selected : m_fleet.ports();
}

QString RobotListPanel::currentPort() const
{
    return m_current;
}

// Returns early for the robot that is current already, so currentRobotChanged() is sent only on a
// real change and a listener that sets the same port again causes no loop.
void RobotListPanel::setCurrentPort(const QString &port)
{
    if (port == m_current || rowOf(port) < 0)
        return;
    m_current = port;
    markCurrent();
    emit currentRobotChanged(port);
}

// Expects rows whose text cells are filled, as it uses their items without a check; addRow()
// therefore calls it after creating them.
void RobotListPanel::markCurrent()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const bool current = m_table->item(row, PortColumn)->text() == m_current;
        // Stops before the progress column, which has a bar and no item. This relies on that
        // column being the last one, as the loop in addRow() does.
        for (int column = 0; column < ProgressColumn; ++column) {
            QTableWidgetItem *item = m_table->item(row, column);
            QFont font = item->font();
            font.setBold(current);
            // A new font counts as a change of the item too, and would reach the handler for typed
            // names.
            const QSignalBlocker blocker(m_table);
            item->setFont(font);
        }
    }
}

// Once settings are given they are the only source and m_names is no longer asked. A robot without
// a name yields an empty string in both cases.
QString RobotListPanel::nameOf(const QString &port) const
{
    return m_settings ? m_settings->value(nameKey(port)).toString() : m_names.value(port);
}

// Stores the name without outer spaces and brings the cell into line. A name may be set for a port
// that has no row; it is then stored alone and appears when addRow() asks for it.
void RobotListPanel::setName(const QString &port, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (m_settings) {
        // An emptied name removes its key, so the settings keep no blank entries; nameOf() returns
        // an empty string for a missing key.
        if (trimmed.isEmpty())
            m_settings->remove(nameKey(port));
        else
            m_settings->setValue(nameKey(port), trimmed);
    } else {
        m_names.insert(port, trimmed);
    }
    const int row = rowOf(port);
    // The cell is written only when it differs, and under the blocker, so that correcting it does
    // not come back here as another edit.
    if (row >= 0 && m_table->item(row, NameColumn)->text() != trimmed) {
        const QSignalBlocker blocker(m_table);
        m_table->item(row, NameColumn)->setText(trimmed);
    }
}

// Takes over the settings and lets them decide the names shown. A row whose port has no stored
// name is blanked, even if a name was typed before this call.
void RobotListPanel::rememberNamesIn(std::unique_ptr<QSettings> settings)
{
    m_settings = std::move(settings);
    for (const QString &port : m_fleet.ports())
        setName(port, nameOf(port));
}

// For a robot named Left on COM3 this gives "Left (COM3)"; without a name, the port alone.
QString RobotListPanel::label(const QString &port) const
{
    const QString name = nameOf(port);
    return name.isEmpty() ? port : name + QStringLiteral(" (") + port + QLatin1Char(')');
}

void RobotListPanel::addRow(const QString &port)
{
    // A port has at most one row, which rowOf() relies on when it stops at the first match.
    if (rowOf(port) >= 0)
        return;
    // Held to the end of the method, since filling the new cells would otherwise look like edits.
    const QSignalBlocker blocker(m_table);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (int column = 0; column < ProgressColumn; ++column) {
        auto *item = new QTableWidgetItem;
        if (column != NameColumn)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, column, item);
    }
    m_table->item(row, PortColumn)->setText(port);
    m_table->item(row, NameColumn)->setText(nameOf(port));
    auto *bar = new QProgressBar(m_table);
    bar->setObjectName(QStringLiteral("robotProgress"));
    bar->setRange(0, 100);
    bar->setMaximumHeight(18);
    bar->hide();
    // The table takes ownership of the bar here, so removeRow() has nothing to delete.
    m_table->setCellWidget(row, ProgressColumn, bar);
    // The first robot takes the mark when there is none yet. This has to come before
    // markCurrent(), which compares the rows with m_current.
    if (m_current.isEmpty())
        m_current = port;
    showRobot(port);
    markCurrent();
    // A second robot brings the panel into view; with one the window stays as it was.
    if (m_table->rowCount() > 1)
        m_dock->show();
    updateEnabled();
}

void RobotListPanel::removeRow(const QString &port)
{
    const int row = rowOf(port);
    if (row < 0)
        return;
    m_table->removeRow(row);
    // Removing a selected row may already have moved the current robot on through the selection
    // handler. The port then no longer matches, and the change is not announced twice.
    if (m_current == port) {
        // The first remaining row takes over; with the table empty the port becomes an empty
        // string, and listeners get that as the new current robot.
        m_current = m_table->rowCount() > 0 ? m_table->item(0, PortColumn)->text() : QString();
        markCurrent();
        emit currentRobotChanged(m_current);
    }
    updateEnabled();
}

// Redraws a row from what the fleet holds about the robot, so it can be called at any time, as
// retranslate() does for a new language. A port known to only one of table and fleet is skipped.
void RobotListPanel::showRobot(const QString &port)
{
    const int row = rowOf(port);
    const RobotFleet::Robot *robot = m_fleet.robot(port);
    if (row < 0 || !robot)
        return;
    const QSignalBlocker blocker(m_table);
    QTableWidgetItem *state = m_table->item(row, StateColumn);
    state->setIcon(QIcon(statePicture(robot->state)));
    state->setForeground(stateColour(robot->state));
    switch (robot->state) {
    case RobotFleet::State::Connected:
        state->setText(m_texts.message(QStringLiteral("robot_state_connected")));
        break;
    case RobotFleet::State::PortOpen:
        // With a control object the text says connected, while the picture and colour set above
        // remain those of an open port.
        state->setText(robot->controlObject ? m_texts.message(QStringLiteral("robot_state_connected"))
                                            : m_texts.message(QStringLiteral("robot_state_port_open")));
        break;
    case RobotFleet::State::NotConnected:
        // A refused password comes before the general open error, and the plain not-connected text
        // is left for a robot with neither.
        if (robot->passwordRefused)
            state->setText(message(QStringLiteral("webrepl_password_refused")));
        else
            state->setText(robot->openError.isEmpty()
                               ? m_texts.message(QStringLiteral("robot_state_not_connected"))
                               : message(QStringLiteral("robot_state_open_failed"), robot->openError));
        break;
    }
    // Set after the switch, so that the tip repeats the final text, which may be too long for the
    // column.
    state->setToolTip(state->text());
    // The console's banner names its firmware; read on connecting and at the roll call.
    m_table->item(row, PortColumn)
        ->setToolTip(robot->banner.isEmpty() ? QString() : message(QStringLiteral("robot_banner_tip"), robot->banner));
    QString slotText;
    // A negative count means the slots are not known and leaves the cell empty, whereas a robot
    // known to hold nothing shows 0.
    if (robot->slotCount >= 0)
        slotText = QString::number(robot->slotCount);
    m_table->item(row, SlotsColumn)->setText(slotText);
    // Without a verdict the cell is left alone, so an earlier outcome stays readable.
    if (robot->verdict.kind != RobotFleet::Verdict::None)
        m_table->item(row, OutcomeColumn)->setText(verdictText(robot->verdict));
    updateEnabled();
}

void RobotListPanel::showProgress(const QString &port, int done, int total)
{
    // Thirty robots report hundreds of steps: the bars follow a few times a second.
    m_pendingProgress.insert(port, {done, total});
    // Starting a running timer begins its interval again, so a steady stream of reports would keep
    // putting the tick off.
    if (!m_refresh.isActive())
        m_refresh.start();
}

// The tick that empties both queues: each robot's newest progress, then some log lines. A report
// replaces an earlier one for the same port, so steps in between are never drawn.
void RobotListPanel::refresh()
{
    // The batch is taken out before drawing, so a report that arrives meanwhile goes into a fresh
    // map for the next tick and does not disturb the loop.
    const QHash<QString, QPair<int, int>> progress = std::exchange(m_pendingProgress, {});
    for (auto it = progress.begin(); it != progress.end(); ++it)
        drawProgress(it.key(), it->first, it->second);
    // The log takes a few lines at a time, so that a burst of verdicts never holds the window.
    constexpr int notesPerTick = 6;
    // With 30 verdicts waiting, the log is filled in five ticks, about 200 ms, in the order they
    // were queued.
    for (int i = 0; i < notesPerTick && !m_pendingNotes.isEmpty(); ++i)
        m_notifier.note(m_pendingNotes.takeFirst());
    // The timer runs on while log lines are left, even when no robot reports progress any more.
    if (m_pendingNotes.isEmpty() && m_pendingProgress.isEmpty())
        m_refresh.stop();
}

void RobotListPanel::drawProgress(const QString &port, int done, int total)
{
    const int row = rowOf(port);
    if (row < 0)
        return;
    auto *bar = qobject_cast<QProgressBar *>(m_table->cellWidget(row, ProgressColumn));
    if (!bar)
        return;
    // A total above zero is a transfer: 30 of 120 steps gives the range 0 to 120, the value 30 and
    // the text 25%. Otherwise there is no known end, and done is a frame number.
    if (total > 0) {
        bar->setRange(0, total);
        // QProgressBar ignores a value beyond its maximum, so without the limit a count that
        // overshoots would leave the bar at its previous place.
        bar->setValue(qMin(done, total));
        bar->setFormat(QStringLiteral("%p%"));
    } else {
        // A run: the frame the robot reached.
        bar->setRange(0, 0);
        bar->setFormat(message(QStringLiteral("robot_frame"), QString::number(done)));
    }
    bar->show();
}

// Builds the outcome in words from the kind, the task and the reason. Downloads have wordings of
// their own for stored and not stored; an unknown outcome reads the same for each task.
QString RobotListPanel::verdictText(const RobotFleet::Verdict &verdict) const
{
    // The text key is made from the enumerator's own name, so renaming a reason means renaming its
    // fleet_reason_ text in the language files as well.
    const char *reasonName = QMetaEnum::fromType<RobotFleet::Reason>().valueToKey(int(verdict.reason));
    const QString reasonKey = QStringLiteral("fleet_reason_") + QLatin1String(reasonName);
    QString reason = verdict.reason == RobotFleet::Reason::None ? QString() : m_texts.message(reasonKey);
    if (!verdict.detail.isEmpty())
        reason += QStringLiteral(": ") + verdict.detail;
    const bool download = verdict.task == RobotFleet::Task::Download;
    switch (verdict.kind) {
    case RobotFleet::Verdict::Done:
        if (download)
            return m_texts.message(QStringLiteral("fleet_verdict_stored"));
        // A finished task that carries a reason shows that reason as its outcome; the general done
        // text stands in when there is none.
        return reason.isEmpty() ? m_texts.message(QStringLiteral("fleet_verdict_done")) : reason;
    case RobotFleet::Verdict::Failed:
        return download ? message(QStringLiteral("fleet_verdict_not_stored"), reason)
                        : message(QStringLiteral("fleet_verdict_failed"), reason);
    case RobotFleet::Verdict::Unknown:
        return message(QStringLiteral("fleet_verdict_unknown"), reason);
    case RobotFleet::Verdict::None:
        break;
    }
    return QString();
}

void RobotListPanel::showVerdict(const QString &port, const RobotFleet::Verdict &verdict)
{
    const int row = rowOf(port);
    // A report still waiting would show the bar again at the next tick, after the verdict has
    // hidden it. It is dropped even if the row has gone.
    m_pendingProgress.remove(port);
    if (row >= 0) {
        const QSignalBlocker blocker(m_table);
        m_table->item(row, OutcomeColumn)->setText(verdictText(verdict));
        if (auto *bar = m_table->cellWidget(row, ProgressColumn))
            bar->hide();
    }
    // Failed and unknown outcomes are not counted, so either one keeps the summary below the
    // number of targets.
    if (verdict.kind == RobotFleet::Verdict::Done)
        ++m_taskDone;
    // The line is queued for refresh() with its text already made, so it keeps the name the robot
    // had at the moment of the verdict.
    m_pendingNotes << label(port) + QStringLiteral(": ") + verdictText(verdict);
    m_refresh.start();
}

void RobotListPanel::taskFinished(RobotFleet::Task)
{
    // The count is zero unless one of the panel's group commands set it, so a task that ends
    // without it gets no summary.
    if (m_taskCount > 0) {
        // Each arg() fills the lowest-numbered marker left, so the number done goes in first and
        // the number of targets second.
        const QString summary = message(QStringLiteral("fleet_summary")).arg(m_taskDone).arg(m_taskCount);
        // Only a full score is a success: four done of five targets is shown as an error.
        m_notifier.toast(m_taskDone == m_taskCount ? Notifier::Kind::Success : Notifier::Kind::Error, summary);
    }
    // Both counters start again from zero, so verdicts of this task do not add to the next
    // summary.
    m_taskCount = 0;
    m_taskDone = 0;
    updateEnabled();
}

// Called after changes of rows, selection, robot state and task, as the buttons depend on all of
// these. Removing needs a selection only, while the group commands need a robot and an idle fleet.
void RobotListPanel::updateEnabled()
{
    const bool any = !m_fleet.ports().isEmpty();
    const bool busy = m_fleet.isBusy();
    m_removeRobot->setEnabled(!m_table->selectedRanges().isEmpty());
    for (QAction *action : {m_downloadAll, m_runAll, m_eraseSlotAll, m_playAll})
        action->setEnabled(any && !busy);
    // Never refused.
    m_stopAll->setEnabled(true);
}

// ---- the commands ----

void RobotListPanel::addRobot()
{
    const QString typed =
        m_notifier.askText(message(QStringLiteral("add_robot_title")),
                           message(QStringLiteral("add_robot_label"), listPorts().join(QStringLiteral(", "))));
    if (typed.trimmed().isEmpty())
        return;
    QString device = typed.trimmed();
    // HOST:PORT is a robot on the network; anything else names a serial device.
    if (!device.startsWith(QLatin1Char('/')) && device.contains(QLatin1Char(':'))) {
        // A device path may contain a colon as well, as in /dev/serial/by-path/x:1.0, which is why
        // a leading slash rules out a network address. An empty result means the address could not
        // be read, and the user is shown what was typed.
        device = PortPanel::networkDevice(device);
        if (device.isEmpty()) {
            m_notifier.warning(message(QStringLiteral("network_title")),
                               message(QStringLiteral("network_bad_address"), typed.trimmed()));
            return;
        }
    }
    connectRobot(device);
}

// Returns false when the robot is in the fleet already, when no password was given for a robot
// that needs one, or when the fleet does not take it. True means the attempt was accepted; how the
// opening went is heard later.
bool RobotListPanel::connectRobot(const QString &device)
{
    if (m_fleet.robot(device)) {
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("robot_already_connected"), device));
        return false;
    }
    QString password;
    QString keptKey;
    // Only a WebREPL address leads to the password question; a serial device goes on with an empty
    // password.
    const std::optional<NetworkAddress> address = NetworkAddress::parse(device);
    if (address && address->kind == NetworkAddress::Kind::WebRepl) {
        // No value means the question was given up, which ends the attempt before the fleet hears
        // of it. That differs from an empty password, which is passed on.
        const std::optional<QString> given = PortPanel::webReplPassword(*address, m_notifier, m_language, &keptKey);
        if (!given)
            return false;
        password = *given;
    }
    if (!m_fleet.connectRobot(device, true, password))
        return false;
    if (!keptKey.isEmpty()) {
        // A kept password the robot refuses is no use any more: the next attempt asks.
        RobotSession *session = m_fleet.session(device);
        // The handler has to end its own connection, but connect() returns that only after the
        // handler exists. The shared pointer lets it look the connection up when it runs.
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = connect(session, &RobotSession::opened, this,
                        [link, keptKey](const QString &, const SerialLink::OpenResult &result) {
                            // Other failures, such as a robot that is switched off, say nothing
                            // about the password, so the kept one stays.
                            if (result.failure == SerialLink::OpenFailure::PasswordRefused)
                                SecretStore::remove(keptKey);
                            // Only the first result belongs to this password; later openings of
                            // the session must not touch the store on its account.
                            QObject::disconnect(*link);
                        });
    }
    return true;
}

void RobotListPanel::removeSelected()
{
    QStringList selected;
    for (const QTableWidgetSelectionRange &range : m_table->selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            selected << m_table->item(row, PortColumn)->text();
    }
    // The ports were collected beforehand because each removal shifts the rows and changes the
    // selection being read.
    for (const QString &port : selected)
        m_fleet.removeRobot(port);
}

void RobotListPanel::downloadAll()
{
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return;
    }
    const QStringList ports = targets();
    // Set before the fleet is called, so that the count is in place whenever the verdicts and the
    // end of the task arrive.
    m_taskCount = int(ports.size());
    m_fleet.downloadAll(m_robotActions.currentSlot(), m_document.documentText(), ports);
}

void RobotListPanel::runAll()
{
    const QStringList ports = targets();
    m_taskCount = int(ports.size());
    m_fleet.runAll(m_robotActions.currentSlot(), ports);
}

// Sends the table's text itself to be played, so unlike runAll() it names no slot but needs a
// table with frames.
void RobotListPanel::playAll()
{
    if (m_document.isEmpty()) {
        m_notifier.information(message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return;
    }
    const QStringList ports = targets();
    m_taskCount = int(ports.size());
    m_fleet.playAll(m_document.documentText(), ports);
}

void RobotListPanel::eraseSlotAll()
{
    // Read once, so that the slot named in the question is the slot erased.
    const int slot = m_robotActions.currentSlot();
    if (m_notifier.question(message(QStringLiteral("delete_tip")),
                            message(QStringLiteral("fleet_erase_question"), QString::number(slot))) != QMessageBox::Yes)
        return;
    const QStringList ports = targets();
    m_taskCount = int(ports.size());
    m_fleet.eraseSlotAll(slot, ports);
}

// Leaves m_taskCount alone, so a task under way keeps the number its summary is measured against.
void RobotListPanel::stopAll()
{
    // Every robot, whatever is selected: a stop must never leave one running.
    m_fleet.stopAll();
}

void RobotListPanel::retranslate()
{
    // Has to come before the rows are redrawn, or showRobot() would take the previous language's
    // texts from the cache.
    m_texts.words.clear();
    m_dock->setWindowTitle(message(QStringLiteral("panel_robots")));
    setActionTexts(m_addRobot, message(QStringLiteral("action_add_robot")), message(QStringLiteral("status_actionAddRobot")));
    setActionTexts(m_removeRobot, message(QStringLiteral("action_remove_robot")), message(QStringLiteral("status_actionRemoveRobot")));
    setActionTexts(m_downloadAll, message(QStringLiteral("action_download_all")), message(QStringLiteral("status_actionDownloadAll")));
    setActionTexts(m_runAll, message(QStringLiteral("action_run_all")), message(QStringLiteral("status_actionRunAll")));
    setActionTexts(m_stopAll, message(QStringLiteral("action_stop_all")), message(QStringLiteral("status_actionStopAll")));
    setActionTexts(m_eraseSlotAll, message(QStringLiteral("action_erase_slot_all")), message(QStringLiteral("status_actionEraseSlotAll")));
    setActionTexts(m_playAll, message(QStringLiteral("action_play_all")), message(QStringLiteral("status_actionPlayAll")));
    m_dock->toggleViewAction()->setStatusTip(message(QStringLiteral("status_actionShowRobotList")));
    // Labels are assigned by position, so their order must follow that of the columns.
    m_table->setHorizontalHeaderLabels(
        {message(QStringLiteral("robots_port")), message(QStringLiteral("robots_name")),
         message(QStringLiteral("robots_state")), message(QStringLiteral("robots_slots")),
         message(QStringLiteral("robots_outcome")), message(QStringLiteral("robots_progress"))});
    // State and outcome texts are made anew from the fleet's data, which is why verdicts are kept
    // there as values and not only as cell text.
    for (const QString &port : m_fleet.ports())
        showRobot(port);
}
