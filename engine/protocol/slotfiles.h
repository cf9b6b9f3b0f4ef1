#pragma once

#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

#include "core/console/robotfiles.h"

class ConsoleChannel;

// The robot's stored groups as files: the listing, erasing one slot, erasing all.
class SlotFiles
{
public:
    explicit SlotFiles(ConsoleChannel &channel) : m_channel(channel) {}

    enum class Erase {
        Erased,    // erase one: the file is gone (confirmed)
        AllErased, // erase all: every listed file was removed (or was gone already)
        Failed,    // erase all: no listing, or a removal failed or got no reply
        NotSent,   // erase one: the port failed before the removal was sent
        SlotEmpty, // erase one: the console found no such file
        NotErased, // erase one: the console reported another error, or the file is still there
        Unknown,   // erase one: the line failed after the removal was sent; the truth is not known
    };

    // Every group file with its size; nothing when the listing failed or came cut.
    std::optional<QList<RobotFiles::StoredFile>> list();
    std::optional<QMap<int, qint64>> slotSizes();
    // The files erase all removes: the slot groups, the online run's group and the program's
    // own temporaries of both; never anything else that happens to hold ".rob".
    static QStringList erasableNames(const QList<RobotFiles::StoredFile> &files);
    std::optional<QStringList> listErasable();

    // Erasing stops a running group first, which may be the one to remove. Nothing when the
    // work was stopped meanwhile.
    std::optional<Erase> eraseOne(const QString &fileName);
    std::optional<Erase> eraseAll();
    // Removes exactly these (program files only).
    std::optional<Erase> eraseFiles(const QStringList &files);

private:
    std::optional<Erase> removeFiles(const QStringList &files);

    ConsoleChannel &m_channel;
};
