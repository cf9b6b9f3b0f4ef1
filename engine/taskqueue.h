/*
 * Describes each kind of job for the worker as a small value struct and joins them in one
 * std::variant, so that a single TaskRequest carries exactly one job. The struct's type says which
 * job it is and its fields hold the arguments; a struct without fields is a complete request by
 * its type alone. A new kind of request has to be listed in the variant as well, or no TaskRequest
 * can hold it. A default-constructed TaskRequest is an Open, the first alternative, with an empty
 * port and handshake set.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <variant>

#include "engine/rawtransfer.h"

// The worker's requests, one struct each, holding what was taken on the asking thread.
namespace SessionRequest {
struct Open
{
    QString port;
    bool handshake = true; // the window's connect: pose, control object, positions
};
struct ReadPositions
{
};
struct ReadDeviations
{
};
struct SaveDeviations
{
};
struct Download
{
    int slot = 0;
    QString document;
    TransferSettings transfer;
};
struct OnlineUpload
{
    int runId = 0;
    QString document;
    TransferSettings transfer;
};
struct FollowOnlineRun
{
    int runId = 0;
    qint64 longestFrameMs = 0;
};
struct FollowStoredRun
{
    int slot = 0;
    int followId = 0;
};
struct EraseOne
{
    int slot = 0;
};
struct EraseAll
{
};
struct ListForEraseAll
{
};
struct EraseFiles
{
    QStringList files;
};
struct ReadSlots
{
};
struct Fetch
{
    int slot = 0;
    TransferSettings transfer;
};
struct EnsureControlObject
{
};
// slot 0: the online run, with its document.
struct PrepareRun
{
    // Left at its default, the request means the online run.
    int slot = 0;
    QString document;
    TransferSettings transfer;
    int prepareId = 0;
};
} // namespace SessionRequest

using TaskRequest = std::variant<SessionRequest::Open, SessionRequest::ReadPositions, SessionRequest::ReadDeviations,
                                 SessionRequest::SaveDeviations, SessionRequest::Download, SessionRequest::OnlineUpload,
                                 SessionRequest::FollowOnlineRun, SessionRequest::FollowStoredRun,
                                 SessionRequest::EraseOne, SessionRequest::EraseAll, SessionRequest::ListForEraseAll,
                                 SessionRequest::EraseFiles, SessionRequest::ReadSlots, SessionRequest::Fetch,
                                 SessionRequest::EnsureControlObject, SessionRequest::PrepareRun>;
