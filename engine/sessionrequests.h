#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

#include "engine/rawtransfer.h"

// What the session asks of the robot's connection, one struct each, holding what was taken
// on the asking thread.
namespace SessionRequest {
struct Open
{
    QString port;
    bool handshake = true; // the window's connect: pose, control object, positions
    QString password;
};
struct Close
{
};
struct Write
{
    QString statement;
    int whileRun = 0; // not 0: written only while that online run is still wanted
};
struct Ask
{
    QString statement;
    int timeoutMs = 0;
};
struct Sync
{
};
struct StreamPose
{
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
struct EnsureControlObject
{
};
struct ReadBanner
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
    bool prepareOnly = false; // type the run statement without its Return
};
struct PrepareStored
{
    int slot = 0;
};
struct StartPrepared
{
};
struct FollowStoredRun
{
    int slot = 0;
    int followId = 0;
};
struct FollowStep
{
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
} // namespace SessionRequest

using TaskRequest =
    std::variant<SessionRequest::Open, SessionRequest::Close, SessionRequest::Write, SessionRequest::Ask,
                 SessionRequest::Sync, SessionRequest::StreamPose, SessionRequest::ReadPositions,
                 SessionRequest::ReadDeviations, SessionRequest::SaveDeviations, SessionRequest::EnsureControlObject,
                 SessionRequest::Download, SessionRequest::OnlineUpload, SessionRequest::PrepareStored,
                 SessionRequest::StartPrepared, SessionRequest::FollowStoredRun, SessionRequest::FollowStep,
                 SessionRequest::EraseOne, SessionRequest::EraseAll, SessionRequest::ListForEraseAll,
                 SessionRequest::EraseFiles, SessionRequest::ReadSlots, SessionRequest::Fetch,
                 SessionRequest::ReadBanner>;
