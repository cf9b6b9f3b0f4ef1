/*
 * Turns the outcome of a robot task into a message kind and a language key by searching constant
 * tables, one for each outcome enum. The overloads of of() differ only in the table they hand to
 * lookUp, so the argument's enum type picks the table. keys() walks the same tables to gather the
 * keys, so a row added to a table reaches both the lookup and the list. Nothing here changes after
 * start-up, and no text is translated or filled in.
 */
#include "engine/outcomemessages.h"

#include <utility>

namespace {

// One line of a table. The outcome type is a template parameter, so a row of one enum can't slip
// into the table of another.
template <typename Outcome> struct Row
{
    Outcome outcome;
    MessageKind kind;
    // Null where the user is told nothing; lookUp and addKeys both test for it before they build a
    // string.
    const char *key;
    // Read only by addKeys. lookUp doesn't pass it on, so a caller of of() must know from the
    // outcome which value to put in.
    bool filled; // the key's "{}" takes a value
};

using Session = RobotSession;

const Row<Session::TransferOutcome> kTransfer[] = {
    {Session::TransferOutcome::Stored, MessageKind::Success, "download_success", false},
    {Session::TransferOutcome::NotStored, MessageKind::Error, "download_fail", false},
    {Session::TransferOutcome::Unknown, MessageKind::Error, "download_unknown", true}, // {} the slot
    {Session::TransferOutcome::AlreadyStored, MessageKind::Success, "download_already_stored", true}, // {} the slot
    {Session::TransferOutcome::ModeMissing, MessageKind::Error, "transfer_mode_missing", true}, // {} the mode
};

const Row<Session::EraseOutcome> kErase[] = {
    {Session::EraseOutcome::Erased, MessageKind::Success, "delete_file_success", false},
    {Session::EraseOutcome::AllErased, MessageKind::Success, "delete_all_file_success", false},
    {Session::EraseOutcome::Failed, MessageKind::Error, "delete_file_fail", false},
    {Session::EraseOutcome::NotSent, MessageKind::Info, "connect_first", false},
    {Session::EraseOutcome::SlotEmpty, MessageKind::Info, "slot_empty", true}, // {} the slot
    {Session::EraseOutcome::NotErased, MessageKind::Error, "delete_file_not_erased", false},
    {Session::EraseOutcome::Unknown, MessageKind::Error, "delete_file_unknown", true}, // {} the slot
};

// Two keys are shared with other tables: "slot_empty" with kErase and "transfer_mode_missing" with
// kTransfer. Changing such a text changes it for both tasks.
const Row<Session::FetchFailure> kFetch[] = {
    {Session::FetchFailure::SlotEmpty, MessageKind::Info, "slot_empty", true},    // {} the slot
    {Session::FetchFailure::NotText, MessageKind::Error, "fetch_not_text", true}, // {} the slot
    {Session::FetchFailure::Failed, MessageKind::Error, "fetch_fail", false},
    {Session::FetchFailure::ModeMissing, MessageKind::Error, "transfer_mode_missing", true}, // {} the mode
};

const Row<Session::RunEnd> kRun[] = {
    {Session::RunEnd::Finished, MessageKind::Info, "runonline_over", false},
    {Session::RunEnd::PortLost, MessageKind::Info, "disconnect_to_stop", false},
    {Session::RunEnd::UploadFailed, MessageKind::Error, "download_fail", false},
    {Session::RunEnd::Cancelled, MessageKind::Info, nullptr, false}, // the user cancelled: nothing to tell
    {Session::RunEnd::StartFailed, MessageKind::Error, "runonline_start_failed", false},
    {Session::RunEnd::NoReply, MessageKind::Error, "robot_no_answer", true}, // {} the port
    {Session::RunEnd::Silent, MessageKind::Error, "runonline_silent", false},
};

const Row<Session::StoredRunEnd> kStoredRun[] = {
    {Session::StoredRunEnd::Finished, MessageKind::Success, "stored_run_finished", true},    // {} the slot
    {Session::StoredRunEnd::Failed, MessageKind::Error, "stored_run_failed", true},          // {} the error line
    {Session::StoredRunEnd::NotStarted, MessageKind::Error, "stored_run_not_started", true}, // {} the slot
    {Session::StoredRunEnd::PortLost, MessageKind::Error, "stored_run_port_lost", true},     // {} the slot
};

// Both arguments must agree on Outcome, so a table paired with the wrong enum doesn't compile. N
// comes from the array, so no row count needs upkeep.
template <typename Outcome, std::size_t N> OutcomeMessage lookUp(const Row<Outcome> (&rows)[N], Outcome outcome)
{
    for (const Row<Outcome> &row : rows) {
        if (row.outcome == outcome)
            return {row.kind, row.key ? QLatin1String(row.key) : QString()};
    }
    // Reached by an outcome without a row. The compiler doesn't ask for one, so a new enumerator
    // needs its row added by hand.
    return {MessageKind::Error, QString()};
}

template <typename Outcome, std::size_t N>
void addKeys(QStringList &keys, const Row<Outcome> (&rows)[N], bool filledOnly)
{
    for (const Row<Outcome> &row : rows) {
        // A key used twice is listed once, at its first place: "download_fail" stands in kTransfer
        // and kRun but enters the list from kTransfer.
        if (row.key && (row.filled || !filledOnly) && !keys.contains(QLatin1String(row.key)))
            keys << QLatin1String(row.key);
    }
}

} // namespace

namespace OutcomeMessages {

OutcomeMessage of(RobotSession::TransferOutcome outcome)
{
    return lookUp(kTransfer, outcome);
}

OutcomeMessage of(RobotSession::EraseOutcome outcome)
{
    return lookUp(kErase, outcome);
}

OutcomeMessage of(RobotSession::FetchFailure failure)
{
    return lookUp(kFetch, failure);
}

OutcomeMessage of(RobotSession::RunEnd end)
{
    return lookUp(kRun, end);
}

OutcomeMessage of(RobotSession::StoredRunEnd end)
{
    return lookUp(kStoredRun, end);
}

QStringList keys(bool filledOnly)
{
    QStringList list;
    // The order of these calls sets the order of the list. With filledOnly it begins with
    // "download_unknown", the first row of kTransfer that takes a value.
    addKeys(list, kTransfer, filledOnly);
    addKeys(list, kErase, filledOnly);
    addKeys(list, kFetch, filledOnly);
    addKeys(list, kRun, filledOnly);
    addKeys(list, kStoredRun, filledOnly);
    return list;
}

} // namespace OutcomeMessages
