/*
 * Lists and removes the robot's group files by statements over the console channel. Erasing
 * interrupts the console first, then sends the removals, and an answer that did not come whole is
 * settled by asking the files themselves: the size for one file, a fresh listing for several. The
 * channel's stopped() is asked before a result is given out, so that stopped work yields nothing
 * instead of a failure.
 */
#include "engine/protocol/slotfiles.h"

#include "core/console/statements.h"
#include "engine/protocol/consolechannel.h"

std::optional<QList<RobotFiles::StoredFile>> SlotFiles::list()
{
    if (!m_channel.exchange(Console::importOs(), Console::Wait::quickReply, true))
        return std::nullopt;
    const QString listing = RobotFiles::listingStatement();
    // Read-only, and parsed strictly: a cut listing is no listing.
    const std::optional<ConsoleReply> reply =
        m_channel.exchange(listing, Console::Wait::listing, false, ConsoleChannel::listingReplyBytes);
    if (!reply || reply->tooLong())
        return std::nullopt;
    const std::optional<QString> output = reply->output();
    return output ? RobotFiles::parseListing(*output) : std::nullopt;
}

std::optional<QMap<int, qint64>> SlotFiles::slotSizes()
{
    const std::optional<QList<RobotFiles::StoredFile>> files = list();
    if (!files)
        return std::nullopt;
    return RobotFiles::slotSizes(*files);
}

QStringList SlotFiles::erasableNames(const QList<RobotFiles::StoredFile> &files)
{
    QStringList names;
    for (const RobotFiles::StoredFile &file : files) {
        if (RobotFiles::isProgramFile(file.name))
            names << file.name;
    }
    return names;
}

std::optional<QStringList> SlotFiles::listErasable()
{
    const std::optional<QList<RobotFiles::StoredFile>> files = list();
    if (!files)
        return std::nullopt;
    return erasableNames(*files);
}

std::optional<SlotFiles::Erase> SlotFiles::eraseOne(const QString &fileName)
{
    // Failing here or at the import means that no removal went out, hence NotSent; from the
    // removal on, a missing answer leaves the outcome open.
    if (!m_channel.exchange(Console::interrupt(), Console::Wait::interrupt, true))
        return m_channel.stopped() ? std::nullopt : std::optional<Erase>(Erase::NotSent);
    if (!m_channel.exchange(Console::importOs(), Console::Wait::quickReply))
        return m_channel.stopped() ? std::nullopt : std::optional<Erase>(Erase::NotSent);
    const QString remove = RobotFiles::removeStatement(fileName);
    const std::optional<ConsoleReply> reply = m_channel.exchange(remove, Console::Wait::flashWrite);
    if (m_channel.stopped())
        return std::nullopt;
    // Only a complete reply is judged. A cut one, or none, falls through to the size check below.
    if (reply && reply->complete()) {
        switch (RobotFiles::removalOf(reply->text(), remove)) {
        case RobotFiles::Removal::Removed:
            return Erase::Erased;
        case RobotFiles::Removal::Missing:
            return Erase::SlotEmpty;
        case RobotFiles::Removal::Failed:
            return Erase::NotErased;
        }
    }
    // No whole answer: the file itself says whether it went.
    const QString size = RobotFiles::sizeStatement(fileName);
    const std::optional<ConsoleReply> check = m_channel.exchange(size, Console::Wait::quickReply);
    if (m_channel.stopped())
        return std::nullopt;
    // The check only reads: what it printed counts even where no prompt follows.
    if (!check)
        return Erase::Unknown;
    const std::optional<QString> output = check->output();
    if (output && RobotFiles::reportsMissingFile(*output))
        return Erase::Erased;
    // A size that parses proves the file is still there; output that is neither a size nor the
    // missing-file error proves nothing.
    return output && RobotFiles::parseSize(*output) ? Erase::NotErased : Erase::Unknown;
}

std::optional<SlotFiles::Erase> SlotFiles::eraseAll()
{
    if (!m_channel.exchange(Console::interrupt(), Console::Wait::interrupt, true))
        return m_channel.stopped() ? std::nullopt : std::optional<Erase>(Erase::Failed);
    // list() imports the module itself, so no separate import is needed before the removals.
    const std::optional<QList<RobotFiles::StoredFile>> files = list();
    if (m_channel.stopped())
        return std::nullopt;
    if (!files)
        return Erase::Failed;
    // With no erasable file listed, removeFiles() sends nothing and answers AllErased.
    return removeFiles(erasableNames(*files));
}

std::optional<SlotFiles::Erase> SlotFiles::eraseFiles(const QStringList &files)
{
    if (!m_channel.exchange(Console::interrupt(), Console::Wait::interrupt, true) ||
        !m_channel.exchange(Console::importOs(), Console::Wait::quickReply))
        return m_channel.stopped() ? std::nullopt : std::optional<Erase>(Erase::Failed);
    QStringList names;
    for (const QString &file : files) {
        // Names that are not program files are skipped silently and do not turn the result into
        // Failed.
        if (RobotFiles::isProgramFile(file))
            names << file;
    }
    return removeFiles(names);
}

// Expects the console interrupted and the module imported by the caller. A reported failure does
// not end the loop: the remaining files are still tried.
std::optional<SlotFiles::Erase> SlotFiles::removeFiles(const QStringList &files)
{
    bool allGone = true;
    bool unsure = false;
    for (const QString &file : files) {
        const QString remove = RobotFiles::removeStatement(file);
        const std::optional<ConsoleReply> reply = m_channel.exchange(remove, Console::Wait::flashWrite);
        if (m_channel.stopped())
            return std::nullopt;
        // No reply at all ends the work here, leaving the files after this one untouched.
        if (!reply)
            return Erase::Failed;
        // A cut reply leaves only this file in doubt, so the loop goes on and one listing at the
        // end settles all such cases.
        if (!reply->complete()) {
            unsure = true;
            continue;
        }
        // A file that is gone already counts as removed.
        if (RobotFiles::removalOf(reply->text(), remove) == RobotFiles::Removal::Failed)
            allGone = false;
    }
    if (unsure) {
        // Some removals were not answered whole: the listing says what is left.
        const std::optional<QList<RobotFiles::StoredFile>> left = list();
        if (m_channel.stopped())
            return std::nullopt;
        // The listing can clear up doubt but not a reported failure. With three files and the
        // second reply cut, an empty list of erasable names gives AllErased; had the third removal
        // failed, the result would stay Failed. Without a listing the doubt remains, which also
        // counts as Failed.
        allGone = allGone && left && erasableNames(*left).isEmpty();
    }
    return allGone ? Erase::AllErased : Erase::Failed;
}
