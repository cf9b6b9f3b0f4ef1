/*
 * Gives one task, such as a download, an erase or a run, to several robots and gathers a verdict
 * from each. A robot is a Member with its RobotSession, either owned here or adopted, and watch()
 * turns the session's signals into the robot's state. For a task, begin() marks and counts the
 * members, links for the answers are made, and then the request goes to the session; finish()
 * records the verdict and cuts those links. Runs have one more stage: the robots get their
 * statements ready first, and startPreparedRuns() starts them together once none is still
 * preparing.
 */
#include "engine/robotfleet.h"

#include <QMap>

#include <algorithm>

#include "engine/robotsession.h"

// Held by unique_ptr, so its address stays the same while m_members changes; the lambdas below
// keep plain pointers to it. For a robot connected here, session points to what owned holds; for
// an adopted one, owned is empty and the session belongs to someone else.
struct RobotFleet::Member
{
    Robot robot;
    RobotSession *session = nullptr;
    std::unique_ptr<RobotSession> owned;
    QList<QMetaObject::Connection> taskLinks; // the running task's, cut at its verdict
    bool preparing = false;                   // a run's prepare asked, no answer yet
    bool prepared = false;                    // ready for the Return
    int slot = 0;
};

RobotFleet::RobotFleet(QObject *parent) : QObject(parent)
{
    // Queued connections and QVariant look a type up by its registration, so a Verdict can travel
    // through them.
    qRegisterMetaType<RobotFleet::Verdict>("RobotFleet::Verdict");
}

RobotFleet::~RobotFleet()
{
    // An adopted session may be gone already; its connections went with it.
    for (const std::unique_ptr<Member> &member : m_members) {
        // Cut by handle and not through the session pointer, since a handle can be used even when
        // the sender is gone.
        for (const QMetaObject::Connection &link : member->taskLinks)
            disconnect(link);
    }
}

RobotFleet::Member *RobotFleet::find(const QString &port) const
{
    for (const std::unique_ptr<Member> &member : m_members) {
        if (member->robot.port == port)
            return member.get();
    }
    return nullptr;
}

RobotFleet::Member *RobotFleet::findSession(const RobotSession *session) const
{
    for (const std::unique_ptr<Member> &member : m_members) {
        if (member->session == session)
            return member.get();
    }
    return nullptr;
}

QStringList RobotFleet::ports() const
{
    // An adopted session without a connection keeps its place in m_members with an empty port. It
    // is left out here, so a task for the whole fleet passes it by.
    QStringList list;
    for (const std::unique_ptr<Member> &member : m_members) {
        if (!member->robot.port.isEmpty())
            list << member->robot.port;
    }
    return list;
}

const RobotFleet::Robot *RobotFleet::robot(const QString &port) const
{
    // The result points into the member, so it is good only until that robot is removed; an
    // unknown port gives null.
    const Member *member = find(port);
    return member ? &member->robot : nullptr;
}

RobotSession *RobotFleet::session(const QString &port) const
{
    const Member *member = find(port);
    return member ? member->session : nullptr;
}

QStringList RobotFleet::targets(const QStringList &ports) const
{
    // An empty list means the whole fleet. Otherwise unknown ports and repeats fall away and the
    // order stays: asked for A, B, A and X with A and B known, it gives A, B. A repeat left in
    // would make begin() call the robot busy with its own task.
    if (ports.isEmpty())
        return this->ports();
    QStringList list;
    for (const QString &port : ports) {
        if (find(port) && !list.contains(port))
            list << port;
    }
    return list;
}

bool RobotFleet::isBusy() const
{
    // A robot with a task counts once, from begin() to finish(). A roll call does not count.
    return m_pending > 0;
}

void RobotFleet::watch(Member &member)
{
    // These connections last as long as the member, unlike taskLinks. They hold a plain pointer to
    // it, so removeRobot() has to cut them before the member goes.
    RobotSession *session = member.session;
    Member *m = &member;
    connect(session, &RobotSession::opened, this, [this, m](const QString &port, const SerialLink::OpenResult &result) {
        // An adopted session may open another port than before, which to listeners is one robot
        // gone and another come: from COM3 to COM4 gives robotRemoved for COM3, then robotAdded
        // for COM4. From an empty port only the second is sent.
        const bool renamed = m->robot.port != port;
        if (renamed && !m->robot.port.isEmpty())
            emit robotRemoved(m->robot.port);
        m->robot.port = port;
        m->robot.state = result.ok ? State::PortOpen : State::NotConnected;
        m->robot.openError = result.ok ? QString() : result.error;
        m->robot.passwordRefused = result.failure == SerialLink::OpenFailure::PasswordRefused;
        // What an earlier connection had told no longer holds, whether this open worked or not;
        // later answers fill it in again.
        m->robot.controlObject = false;
        m->robot.banner.clear();
        m->robot.slotCount = slotsNotRead;
        if (renamed)
            emit robotAdded(port);
        else
            emit robotChanged(port);
    });
    connect(session, &RobotSession::handshakeFinished, this, [this, m](const QString &port, bool answered) {
        // An answer that names another port than the member has now belongs to an earlier
        // connection and is dropped.
        if (m->robot.port != port)
            return;
        m->robot.state = answered ? State::Connected : State::PortOpen;
        m->robot.controlObject = answered;
        emit robotChanged(port);
        // An adopted session's owner reads its slots itself; the count follows its answer.
        if (answered && m->owned) {
            m->session->readBanner();
            readSlots(*m);
        }
    });
    connect(session, &RobotSession::closed, this, [this, m](const QString &port) {
        if (m->robot.port != port)
            return;
        m->robot.state = State::NotConnected;
        emit robotChanged(port);
    });
    connect(session, &RobotSession::lost, this, [this, m](const QString &port) {
        // While m_followUnplugWatch is off, a lost port changes nothing here.
        if (m->robot.port != port || !m_followUnplugWatch)
            return;
        // As the window does for its own robot: a robot whose cable went is disconnected.
        if (m->owned)
            m->session->disconnectFromRobot();
        m->robot.state = State::NotConnected;
        emit robotChanged(port);
        // If the disconnect above has already ended the task through failOnClose(), the task is
        // None by now and no second verdict is given.
        if (m->robot.task != Task::None)
            finish(*m, Verdict::Failed, Reason::PortLost);
    });
    connect(session, &RobotSession::slotsRead, this, [this, m](const QMap<int, qint64> &sizes) {
        m->robot.slotCount = int(sizes.size());
        emit robotChanged(m->robot.port);
    });
    // Asked before what follows it on the robot (the control object's check, the slots):
    // their answers show it with the rest.
    connect(session, &RobotSession::bannerRead, this, [m](bool read, const QString &line) {
        m->robot.banner = read ? line : QString();
    });
    connect(session, &RobotSession::slotsReadFailed, this, [this, m] {
        // Its own value, apart from slotsNotRead, tells a read that failed from one that has not
        // been made.
        m->robot.slotCount = slotsUnreadable;
        emit robotChanged(m->robot.port);
    });
}

void RobotFleet::adopt(RobotSession *session)
{
    // A session already here is not watched again; its signals would otherwise be handled twice.
    if (!session || findSession(session))
        return;
    auto member = std::make_unique<Member>();
    member->session = session;
    // The session may have been opened earlier, with its opened signal long past, so the state
    // comes from isOpen(). Whether it has had a handshake is not known here: it starts as
    // PortOpen, and a later answer raises it.
    member->robot.port = session->isOpen() ? session->portName() : QString();
    member->robot.state = session->isOpen() ? State::PortOpen : State::NotConnected;
    // The reference stays good after the move below, which moves the pointer and not the member
    // itself.
    Member &added = *member;
    m_members.push_back(std::move(member));
    watch(added);
    if (!added.robot.port.isEmpty())
        emit robotAdded(added.robot.port);
}

bool RobotFleet::connectRobot(const QString &port, bool handshake, const QString &password)
{
    // A port has one member at most. True means that connecting has begun; whether the port opened
    // is told later by the session's opened signal.
    if (port.isEmpty() || find(port))
        return false;
    auto member = std::make_unique<Member>();
    member->owned = std::make_unique<RobotSession>();
    member->session = member->owned.get();
    member->robot.port = port;
    Member &added = *member;
    m_members.push_back(std::move(member));
    // Watched and announced before connectTo(), so that an answer coming at once finds its slots
    // connected and a robot the listeners know.
    watch(added);
    emit robotAdded(port);
    added.session->connectTo(port, handshake, password);
    return true;
}

void RobotFleet::removeRobot(const QString &port)
{
    Member *member = find(port);
    if (!member)
        return;
    // The task ends first, while the member still has its port: the verdict goes out under that
    // name, and m_pending goes down for it.
    if (member->robot.task != Task::None)
        finish(*member, Verdict::Failed, Reason::Cancelled);
    if (!member->owned) {
        // The window's own session stays; only its connection goes.
        member->session->disconnectFromRobot();
        // The member stays for the session's next open. With its port empty, find() no longer
        // gives it for the old name, and late signals for that port no longer match.
        member->robot.port.clear();
        member->robot.state = State::NotConnected;
        emit robotRemoved(port);
        return;
    }
    // Cut before the disconnect, because the lambdas hold a pointer to a member about to go, and
    // its closed signal has nothing left to change here.
    disconnect(member->session, nullptr, this, nullptr);
    member->session->disconnectFromRobot();
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [member](const std::unique_ptr<Member> &m) { return m.get() == member; });
    // Those who hear of the removal may still hold the session: it goes after the signal.
    const std::unique_ptr<Member> leaving = std::move(*it);
    // Out of the list before the signal, so a listener that asks for ports() no longer finds it.
    m_members.erase(it);
    emit robotRemoved(port);
}

void RobotFleet::readSlots(Member &member)
{
    member.session->readSlots();
}

QList<RobotFleet::Member *> RobotFleet::begin(Task task, const QStringList &ports)
{
    // Holds the robots that really start: the caller makes their links and sends their requests.
    // Of three ports, one busy and one closed, only the third is returned; the other two have had
    // their verdict by then.
    QList<Member *> started;
    m_task = task;
    for (const QString &port : targets(ports)) {
        Member *member = find(port);
        if (member->robot.task != Task::None) {
            // Its verdict belongs to the task it runs; this one only says why it was left.
            emit verdictReached(port, Verdict{Verdict::Failed, task, Reason::Busy, QString()});
            continue;
        }
        member->robot.task = task;
        member->robot.verdict = Verdict{Verdict::None, task, Reason::None, QString()};
        // Counted before the port is tested, because finish() counts down for a closed robot too.
        ++m_pending;
        if (!member->session->isOpen()) {
            // The error text stays from the last opened signal: with text the port had failed to
            // open, without it the robot is simply not connected. The text goes along as the
            // verdict's detail.
            const bool failedOpen = !member->robot.openError.isEmpty();
            finish(*member, Verdict::Failed, failedOpen ? Reason::OpenFailed : Reason::NotConnected,
                   member->robot.openError);
            continue;
        }
        emit robotChanged(port);
        started << member;
    }
    if (m_pending == 0)
        emit taskFinished(task);
    return started;
}

void RobotFleet::finish(Member &member, Verdict::Kind kind, Reason reason, const QString &detail)
{
    // An answer, a closed port and a stop can each end the same task. Whichever comes first gives
    // the verdict; a later call finds no task and does nothing.
    if (member.robot.task == Task::None)
        return;
    // Cut before the signals below, so that a late answer cannot reach the links of a task that is
    // over.
    for (const QMetaObject::Connection &link : member.taskLinks)
        disconnect(link);
    member.taskLinks.clear();
    const Task task = member.robot.task;
    // Kept in a local, since the flag is cleared before the count and the start below depend on
    // it.
    const bool wasPreparing = member.preparing;
    member.preparing = false;
    member.prepared = false;
    member.robot.task = Task::None;
    member.robot.verdict = Verdict{kind, task, reason, detail};
    --m_pending;
    if (wasPreparing)
        --m_preparing;
    // A listener may remove the robot: after the signals it is found again by its port.
    const QString port = member.robot.port;
    const Verdict verdict = member.robot.verdict;
    emit verdictReached(port, verdict);
    emit robotChanged(port);
    // The robot that drops out may be the last one waited for. With two of three ready and the
    // third failing here, m_preparing goes from 1 to 0 and the two start without it.
    if (wasPreparing && m_preparing == 0)
        startPreparedRuns();
    // A finished download may have filled another slot, so the count is read again.
    if (Member *still = find(port); still && task == Task::Download && kind == Verdict::Done)
        readSlots(*still);
    checkTaskEnd();
}

void RobotFleet::checkTaskEnd()
{
    if (m_pending == 0 && m_task != Task::None) {
        const Task task = m_task;
        // Emptied before the signal: a listener may start the next task from it, and the m_task
        // set there must not be overwritten afterwards.
        m_task = Task::None;
        emit taskFinished(task);
    }
}

// ---- the tasks ----

void RobotFleet::downloadAll(int slot, const QString &document, const QStringList &ports)
{
    for (Member *member : begin(Task::Download, ports)) {
        RobotSession *s = member->session;
        const QString port = member->robot.port;
        // The links are made before the request goes out below, so no answer can come in between
        // and be missed.
        member->taskLinks << connect(s, &RobotSession::transferProgress, this,
                                     [this, port](int done, int total) { emit progress(port, done, total); });
        member->taskLinks << connect(s, &RobotSession::downloadFinished, this,
                                     [this, member](int, RobotSession::TransferOutcome outcome) {
                                         switch (outcome) {
                                         case RobotSession::TransferOutcome::Stored:
                                         // A file that was already in the slot is what the
                                         // download was to bring about, so it counts as done.
                                         case RobotSession::TransferOutcome::AlreadyStored:
                                             return finish(*member, Verdict::Done);
                                         case RobotSession::TransferOutcome::ModeMissing:
                                             return finish(*member, Verdict::Failed, Reason::ModeMissing);
                                         case RobotSession::TransferOutcome::NotStored:
                                             // When the port failed during the upload,
                                             // RobotConnection marks it closed before it tells
                                             // this outcome. A port still open therefore means
                                             // that the file was not confirmed.
                                             return finish(*member, Verdict::Failed,
                                                           member->session->isOpen() ? Reason::NotConfirmed
                                                                                     : Reason::PortLost);
                                         case RobotSession::TransferOutcome::Unknown:
                                             // Nobody knows whether the file was stored, so the
                                             // verdict says that instead of claiming a failure.
                                             return finish(*member, Verdict::Unknown, Reason::LineFailed);
                                         }
                                     });
        member->taskLinks << connect(s, &RobotSession::transferCancelled, this,
                                     [this, member] { finish(*member, Verdict::Failed, Reason::Cancelled); });
        failOnClose(*member);
        s->download(slot, document);
    }
}

void RobotFleet::eraseSlotAll(int slot, const QStringList &ports)
{
    for (Member *member : begin(Task::EraseSlot, ports)) {
        RobotSession *s = member->session;
        member->taskLinks << connect(s, &RobotSession::eraseFinished, this,
                                     [this, member](int, RobotSession::EraseOutcome outcome) {
                                         switch (outcome) {
                                         case RobotSession::EraseOutcome::Erased:
                                         case RobotSession::EraseOutcome::AllErased:
                                             finish(*member, Verdict::Done);
                                             break;
                                         // The slot is empty, as the erase was to leave it, so
                                         // this is Done; the reason tells it from a slot that held
                                         // a file.
                                         case RobotSession::EraseOutcome::SlotEmpty:
                                             finish(*member, Verdict::Done, Reason::SlotEmpty);
                                             break;
                                         case RobotSession::EraseOutcome::NotSent:
                                             finish(*member, Verdict::Failed, Reason::PortLost);
                                             break;
                                         case RobotSession::EraseOutcome::NotErased:
                                         case RobotSession::EraseOutcome::Failed:
                                             finish(*member, Verdict::Failed, Reason::NotErased);
                                             break;
                                         case RobotSession::EraseOutcome::Unknown:
                                             finish(*member, Verdict::Unknown, Reason::LineFailed);
                                             break;
                                         }
                                         readSlots(*member);
                                     });
        failOnClose(*member);
        s->eraseOne(slot);
    }
}

void RobotFleet::runAll(int slot, const QStringList &ports)
{
    // Two passes: first each robot is counted and linked, then the statements are asked for. In a
    // single pass, a quick answer from the first robot could bring m_preparing to 0 and start it
    // alone.
    const QList<Member *> members = begin(Task::Run, ports);
    for (Member *member : members) {
        RobotSession *s = member->session;
        member->slot = slot;
        awaitPrepared(*member);
        // Rows count from 0 and progress from 1, so row 0 is told as 1. The signal brings no
        // total, which is therefore given as 0.
        member->taskLinks << connect(s, &RobotSession::storedRunProgress, this,
                                     [this, member](int, int row) { emit progress(member->robot.port, row + 1, 0); });
        member->taskLinks << connect(s, &RobotSession::storedRunEnded, this,
                                     [this, member](int, RobotSession::StoredRunEnd end, const QString &line) {
                                         switch (end) {
                                         case RobotSession::StoredRunEnd::Finished:
                                             return finish(*member, Verdict::Done);
                                         // The line the robot reported goes along as the verdict's
                                         // detail.
                                         case RobotSession::StoredRunEnd::Failed:
                                             return finish(*member, Verdict::Failed, Reason::RobotError, line);
                                         case RobotSession::StoredRunEnd::NotStarted:
                                             return finish(*member, Verdict::Failed, Reason::NotStarted);
                                         case RobotSession::StoredRunEnd::PortLost:
                                             return finish(*member, Verdict::Failed, Reason::PortLost);
                                         }
                                     });
        failOnClose(*member);
    }
    for (Member *member : members)
        member->session->prepareStoredRun(slot);
}

void RobotFleet::playAll(const QString &document, const QStringList &ports)
{
    const QList<Member *> members = begin(Task::Play, ports);
    for (Member *member : members) {
        RobotSession *s = member->session;
        const QString port = member->robot.port;
        awaitPrepared(*member);
        member->taskLinks << connect(s, &RobotSession::transferProgress, this, [this, member](int done, int total) {
            // Upload progress is passed on while the robot is preparing; after that the progress
            // signal tells rows, and the two must not mix.
            if (member->preparing)
                emit progress(member->robot.port, done, total);
        });
        member->taskLinks << connect(s, &RobotSession::runProgress, this,
                                     [this, port](int row) { emit progress(port, row + 1, 0); });
        // These are the ends of a run itself. When RobotConnection fails to prepare one, it
        // answers with runPrepared(0, false), which awaitPrepared() handles.
        member->taskLinks << connect(s, &RobotSession::runEnded, this, [this, member](RobotSession::RunEnd end) {
            switch (end) {
            case RobotSession::RunEnd::Finished:
                return finish(*member, Verdict::Done);
            case RobotSession::RunEnd::PortLost:
                return finish(*member, Verdict::Failed, Reason::PortLost);
            case RobotSession::RunEnd::UploadFailed:
                return finish(*member, Verdict::Failed, Reason::LeftOut);
            case RobotSession::RunEnd::Cancelled:
                return finish(*member, Verdict::Failed, Reason::Cancelled);
            case RobotSession::RunEnd::StartFailed:
                return finish(*member, Verdict::Failed, Reason::RobotError);
            case RobotSession::RunEnd::NoReply:
            case RobotSession::RunEnd::Silent:
                return finish(*member, Verdict::Failed, Reason::NoReply);
            }
        });
        failOnClose(*member);
    }
    // Asked for only now that each robot is counted in m_preparing, as in runAll().
    for (Member *member : members)
        member->session->prepareOnlineRun(document);
}

void RobotFleet::awaitPrepared(Member &member)
{
    // The run starts on every robot once the last of them is ready (startPreparedRuns()).
    Member *m = &member;
    // The flag and the count go up together and must come down together: below on a good answer,
    // in finish() for a robot that drops out.
    m->preparing = true;
    ++m_preparing;
    m->taskLinks << connect(m->session, &RobotSession::runPrepared, this, [this, m](int, bool ok) {
        // A repeated answer must not lower the count twice for one robot.
        if (!m->preparing)
            return;
        // finish() lowers m_preparing itself and starts the others if this was the last, so this
        // way out leaves the count alone.
        if (!ok)
            return finish(*m, Verdict::Failed, Reason::LeftOut);
        m->preparing = false;
        m->prepared = true;
        if (--m_preparing == 0)
            startPreparedRuns();
    });
}

void RobotFleet::failOnClose(Member &member)
{
    // The link is one of the task's and is cut at the verdict, so a port closed afterwards fails
    // nothing.
    Member *m = &member;
    m->taskLinks << connect(m->session, &RobotSession::closed, this,
                            [this, m] { finish(*m, Verdict::Failed, Reason::PortLost); });
}

void RobotFleet::startPreparedRuns()
{
    // Nothing else between the Returns: each is one queued write on that robot's own thread.
    QStringList started;
    for (const std::unique_ptr<Member> &member : m_members) {
        if (member->prepared) {
            // Taken down before the start, so that a later call does not start the same run again.
            member->prepared = false;
            member->session->startPrepared();
            started << member->robot.port;
        }
    }
    // Told after the loop, since a listener's work would otherwise come between the Returns. The
    // tasks stay open until each run has its own end.
    if (!started.isEmpty())
        emit runsStarted(started);
}

void RobotFleet::stopAll(const QStringList &ports)
{
    // The statements first, every robot's at once; the verdicts after.
    QList<Member *> stopped;
    for (const QString &port : targets(ports)) {
        Member *member = find(port);
        RobotSession *s = member->session;
        // A robot gets both a cancel for a transfer under way and the stop for its kind of run,
        // whatever task it has here, so a run begun outside the fleet is stopped too.
        s->cancelTransfer();
        if (s->isOnlineRunning())
            s->stopOnlineRun();
        else
            s->stopStored();
        stopped << member;
    }
    for (Member *member : stopped) {
        switch (member->robot.task) {
        case Task::Run:
        case Task::Play:
            // A stop that was asked for is no failure, so the verdict is Done; the reason is
            // Cancelled for a run not yet started and Stopped for one that was. The flags are read
            // before finish() clears them.
            finish(*member, Verdict::Done, member->preparing || member->prepared ? Reason::Cancelled : Reason::Stopped);
            break;
        case Task::Download:
            // The download ends with its own verdict: cancelled, or stored when too late.
        case Task::EraseSlot:
        case Task::Stop:
        case Task::None:
            break;
        }
    }
}

void RobotFleet::rollCall(const QStringList &ports)
{
    for (const QString &port : targets(ports)) {
        Member *member = find(port);
        // A roll call is not a task: it gives no verdicts and leaves m_pending alone, and a closed
        // robot is passed over without a word.
        if (!member->session->isOpen())
            continue;
        RobotSession *s = member->session;
        // The link serves a single answer and is cut by its own lambda. That lambda exists before
        // connect() returns the handle it needs, so the two share a pointer that is filled in
        // afterwards.
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = connect(s, &RobotSession::controlObjectChecked, this, [this, member, link](bool ready) {
            disconnect(*link);
            member->robot.controlObject = ready;
            // A good answer raises an open port to Connected, as for an adopted session whose
            // handshake came before it was watched. A bad one clears controlObject and leaves the
            // state as it is.
            if (ready && member->robot.state == State::PortOpen)
                member->robot.state = State::Connected;
            emit robotChanged(member->robot.port);
            readSlots(*member);
        });
        s->readBanner();
        s->ensureControlObject();
    }
}
