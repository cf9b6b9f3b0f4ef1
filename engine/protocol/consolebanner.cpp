#include "engine/protocol/consolebanner.h"

#include "core/console/rawrepl.h"
#include "core/console/statements.h"
#include "engine/protocol/consolechannel.h"
#include "engine/seriallink.h"

std::optional<QString> ConsoleBanner::read()
{
    const std::optional<QByteArray> entered =
        m_channel.keys(RawRepl::enterCommand(), RawRepl::rawPrompt(), Console::Wait::rawEntry);
    if (!entered)
        return std::nullopt;
    if (!entered->endsWith(RawRepl::rawPrompt())) {
        // No raw mode: the console may have typed Ctrl-A into its line, which Ctrl-C drops.
        m_channel.keys(RawRepl::interruptCommand(), RawRepl::friendlyPrompt(), Console::Wait::interrupt);
        return std::nullopt;
    }
    const std::optional<QByteArray> left =
        m_channel.keys(RawRepl::leaveCommand(), RawRepl::friendlyPrompt(), Console::Wait::rawLeave);
    if (!left)
        return std::nullopt;
    if (!left->endsWith(RawRepl::friendlyPrompt())) {
        // Still in raw mode, as far as is known: the next statement must not fall into it.
        m_channel.keys(RawRepl::interruptCommand() + RawRepl::leaveCommand(), RawRepl::friendlyPrompt(),
                       Console::Wait::rawLeave);
        return std::nullopt;
    }
    return firstLineOf(left->left(left->size() - RawRepl::friendlyPrompt().size()));
}

std::optional<QString> ConsoleBanner::firstLineOf(const QByteArray &printed)
{
    const std::optional<QString> text = SerialLink::decodeUtf8(printed);
    if (!text)
        return std::nullopt;
    for (QString line : text->split(QLatin1Char('\n'))) {
        // What a console prints goes to terminals and tables: no control character passes.
        line.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral(">>>")))
            return std::nullopt;
        return line.left(longestLine);
    }
    return std::nullopt;
}
