#pragma once

#include <QString>
#include <QStringList>

#include "engine/robotsession.h"

// What the user is told about each outcome of a robot task, for every front end: how it
// reads (a success, a plain fact, an error) and the language key of its text. A key's "{}"
// takes what the outcome names (a slot, a port, an error line); an empty key means that
// there is nothing to tell.
enum class MessageKind { Info, Success, Error };

struct OutcomeMessage
{
    MessageKind kind = MessageKind::Info;
    QString key;
};

namespace OutcomeMessages {

OutcomeMessage of(RobotSession::TransferOutcome outcome);
OutcomeMessage of(RobotSession::EraseOutcome outcome);
OutcomeMessage of(RobotSession::FetchFailure failure);
OutcomeMessage of(RobotSession::RunEnd end);
OutcomeMessage of(RobotSession::StoredRunEnd end);
// Every key of the table; with filledOnly, those whose "{}" takes a value.
QStringList keys(bool filledOnly = false);

} // namespace OutcomeMessages
