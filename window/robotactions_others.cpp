#include <QMessageBox>

#include <memory>

#include "window/documentsession.h"
#include "window/robotactions.h"

// The slot commands on another of several robots. The window's own robot keeps its strips,
// its run status and its guards; here each command asks what it asks on the window's robot,
// hears its one answer from that robot's session, and notes it with the robot's port.

namespace {
// Connections that end together once the first of them fired.
using Links = std::shared_ptr<QList<QMetaObject::Connection>>;
void cut(const Links &links)
{
    for (const QMetaObject::Connection &link : *links)
        QObject::disconnect(link);
    links->clear();
}
} // namespace

void RobotActions::noteOn(const RobotSession &robot, const QString &text, Notifier::Kind kind)
{
    m_notifier.note(robot.portName() + QStringLiteral(": ") + text, kind);
}

void RobotActions::runSlotOn(RobotSession &robot, int slot)
{
    if (!robot.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
        return;
    }
    // Started, not followed: following would hold that robot's line until the group ends,
    // and Stop all (which reaches every robot) ends it without a word.
    robot.runStored(slot);
    noteOn(robot, message(QStringLiteral("stored_run_started"), QString::number(slot)), Notifier::Kind::Info);
    emit otherSlotCommandDone(&robot);
}

void RobotActions::eraseSlotOn(RobotSession &robot, int slot)
{
    if (!robot.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
        return;
    }
    if (m_notifier.question(message(QStringLiteral("delete_tip")),
                            message(QStringLiteral("delete_file_tip"), QString::number(slot))) != QMessageBox::Yes)
        return;
    RobotSession *session = &robot;
    auto links = std::make_shared<QList<QMetaObject::Connection>>();
    *links << connect(session, &RobotSession::eraseFinished, this,
                      [this, session, links](int erased, RobotSession::EraseOutcome outcome) {
                          cut(links);
                          const OutcomeMessage said = OutcomeMessages::of(outcome);
                          noteOn(*session, message(said.key, QString::number(erased)), said.kind);
                          if (session->isOpen())
                              session->readSlots();
                          emit otherSlotCommandDone(session);
                      });
    *links << connect(session, &RobotSession::closed, this, [this, session, links] {
        cut(links);
        emit otherSlotCommandDone(session);
    });
    session->eraseOne(slot);
}

void RobotActions::fetchSlotOn(RobotSession &robot, int slot)
{
    if (!robot.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
        return;
    }
    // The group read back replaces the frames: unsaved changes are saved or let go first.
    if (!m_documents.maybeSave())
        return;
    RobotSession *session = &robot;
    auto links = std::make_shared<QList<QMetaObject::Connection>>();
    *links << connect(session, &RobotSession::fetched, this,
                      [this, session, links](int read, const QString &document) {
                          cut(links);
                          if (loadFetched(read, document))
                              noteOn(*session, message(QStringLiteral("fetch_success"), QString::number(read)),
                                     Notifier::Kind::Success);
                          emit otherSlotCommandDone(session);
                      });
    *links << connect(session, &RobotSession::fetchFailed, this,
                      [this, session, links](int read, RobotSession::FetchFailure reason) {
                          cut(links);
                          const OutcomeMessage said = OutcomeMessages::of(reason);
                          const QString value = reason == RobotSession::FetchFailure::ModeMissing
                                                    ? TransferSettings::nameOf(session->transferMode())
                                                    : QString::number(read);
                          noteOn(*session, message(said.key, value), said.kind);
                          emit otherSlotCommandDone(session);
                      });
    *links << connect(session, &RobotSession::closed, this, [this, session, links] {
        cut(links);
        emit otherSlotCommandDone(session);
    });
    session->fetch(slot);
}
