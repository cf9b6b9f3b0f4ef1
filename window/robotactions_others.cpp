#include <QMessageBox>

#include <memory>

#include "core/document/framedocument.h"
#include "window/documentsession.h"
#include "window/sendcheck.h"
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

std::function<void()> RobotActions::endOfSlotCommand(RobotSession *session,
                                                    std::shared_ptr<QList<QMetaObject::Connection>> links)
{
    // The command's connections end, and the robot's slots are read again for its list.
    return [this, session, links] {
        cut(links);
        if (session->isOpen())
            session->readSlots();
        emit otherSlotCommandDone(session);
    };
}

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
    // Routed, the robots panel follows it in the robot's row. Else started, not followed:
    // following would hold that robot's line until the group ends, and Stop all (which
    // reaches every robot) ends it without a word.
    if (!m_otherRun || !m_otherRun(robot, slot))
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

void RobotActions::downloadOn(RobotSession &robot, int slot)
{
    if (!robot.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
        return;
    }
    if (!tableMaySend())
        return;
    const QString text = m_document.documentText();
    if (refuseUnsendableGroup(m_document.frames(), text, message(QStringLiteral("download")), m_notifier, m_language))
        return;
    RobotSession *session = &robot;
    auto links = std::make_shared<QList<QMetaObject::Connection>>();
    const std::function<void()> finished = endOfSlotCommand(session, links);
    const auto send = [this, session, links, finished, slot, text] {
        if (m_otherDownload && m_otherDownload(*session, slot, text)) {
            finished();
            return;
        }
        *links << connect(session, &RobotSession::downloadFinished, this,
                          [this, session, finished](int stored, RobotSession::TransferOutcome outcome) {
                              const OutcomeMessage said = OutcomeMessages::of(outcome);
                              const QString value = outcome == RobotSession::TransferOutcome::ModeMissing
                                                        ? TransferSettings::nameOf(session->transferMode())
                                                        : QString::number(stored);
                              noteOn(*session, message(said.key, value), said.kind);
                              finished();
                          });
        *links << connect(session, &RobotSession::transferCancelled, this, [this, session, finished](int cancelled) {
            noteOn(*session, message(QStringLiteral("download_cancelled"), QString::number(cancelled)),
                   Notifier::Kind::Info);
            finished();
        });
        *links << connect(session, &RobotSession::closed, this, finished);
        session->download(slot, text);
    };
    // A group stored there already is replaced only when the user says so: the robot's
    // slots are read first, as the window's own robot has them read.
    *links << connect(session, &RobotSession::slotsRead, this,
                      [this, links, send, finished, slot](const QMap<int, qint64> &sizes) {
                          cut(links);
                          if (sizes.contains(slot) &&
                              m_notifier.question(message(QStringLiteral("download")),
                                                  message(QStringLiteral("download_replace_tip"),
                                                          QString::number(slot))) != QMessageBox::Yes) {
                              finished();
                              return;
                          }
                          send();
                      });
    // Unknown slots are no reason to refuse, as on the window's robot: the download says
    // for itself whether the robot took the group.
    *links << connect(session, &RobotSession::slotsReadFailed, this, [links, send] {
        cut(links);
        send();
    });
    *links << connect(session, &RobotSession::closed, this, finished);
    session->readSlots();
}

void RobotActions::eraseAllOn(RobotSession &robot)
{
    if (!robot.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
        return;
    }
    RobotSession *session = &robot;
    auto links = std::make_shared<QList<QMetaObject::Connection>>();
    const std::function<void()> finished = endOfSlotCommand(session, links);
    // The question counts the groups listed, as on the window's robot; the end comes as
    // eraseFinished() whether the listing failed or the files went.
    *links << connect(session, &RobotSession::eraseAllListed, this, [this, session, finished](const QStringList &files) {
        const QStringList groups = storedGroups(files);
        if (groups.isEmpty()) {
            noteOn(*session, message(QStringLiteral("delete_all_none")), Notifier::Kind::Info);
            finished();
            return;
        }
        if (m_notifier.question(message(QStringLiteral("delete_tip")),
                                message(QStringLiteral("delete_all_tip"), QString::number(groups.size()))) !=
            QMessageBox::Yes) {
            finished();
            return;
        }
        session->eraseFiles(files);
    });
    *links << connect(session, &RobotSession::eraseFinished, this,
                      [this, session, finished](int erased, RobotSession::EraseOutcome outcome) {
                          const OutcomeMessage said = OutcomeMessages::of(outcome);
                          noteOn(*session, message(said.key, QString::number(erased)), said.kind);
                          finished();
                      });
    *links << connect(session, &RobotSession::closed, this, finished);
    session->listForEraseAll();
}
