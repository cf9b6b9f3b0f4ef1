#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "engine/protocol/consolechannel.h"

// A console from a script, without a port or a thread: each statement is echoed and answered
// by the first rule whose prefix it starts with (else by nothing), then the prompt, as the
// robot's console prints. What was sent is kept in order.
class ScriptedChannel : public ConsoleChannel
{
public:
    struct Rule
    {
        QString prefix;
        QByteArray output; // what the console prints after the echo, before its prompt
        bool prompt = true; // false: the prompt never comes
        bool fail = false;  // the port fails on this statement
    };
    QList<Rule> rules;
    QList<QByteArray> reads; // what each read() brings, in turn (then nothing)
    QStringList sent;
    // What each keys() call brings, in turn: the bytes, or nothing for a failed port (then
    // the console stays silent).
    QList<std::optional<QByteArray>> keyReplies;
    QList<QByteArray> sentKeys;
    bool open = true;
    bool stop = false;

    void on(const QString &prefix, const QByteArray &output, bool prompt = true)
    {
        rules << Rule{prefix, output, prompt, false};
    }
    void failOn(const QString &prefix) { rules << Rule{prefix, {}, true, true}; }

    bool isOpen() const override { return open; }
    bool stopped() const override { return stop; }
    bool write(const QString &statement) override
    {
        if (!open)
            return false;
        sent << statement;
        return true;
    }
    std::optional<ConsoleReply> exchange(const QString &statement, int = 0, bool = false, int maxBytes = shortReplyBytes) override
    {
        if (!open || stop)
            return std::nullopt;
        sent << statement;
        QByteArray bytes = ConsoleReply::frame(statement);
        bytes.replace('\x03', QByteArray());
        bool prompt = true;
        for (const Rule &rule : rules) {
            if (!statement.startsWith(rule.prefix))
                continue;
            if (rule.fail) {
                open = false;
                return std::nullopt;
            }
            bytes += rule.output;
            if (!rule.output.isEmpty() && !rule.output.endsWith("\r\n"))
                bytes += "\r\n";
            prompt = rule.prompt;
            break;
        }
        if (prompt)
            bytes += ConsoleReply::prompt;
        if (bytes.size() > maxBytes)
            return ConsoleReply(statement, bytes.left(maxBytes), false, true);
        return ConsoleReply(statement, bytes, prompt);
    }
    std::optional<QByteArray> read() override
    {
        if (!open)
            return std::nullopt;
        return reads.isEmpty() ? QByteArray() : reads.takeFirst();
    }
    bool pause(int) override { return !stop; }
    bool raw(const std::function<void(RawConsole &)> &) override { return false; }
    std::optional<QByteArray> keys(const QByteArray &keys, const QByteArray &, int) override
    {
        if (!open || stop)
            return std::nullopt;
        sentKeys << keys;
        const std::optional<QByteArray> reply = keyReplies.isEmpty() ? QByteArray() : keyReplies.takeFirst();
        if (!reply)
            open = false;
        return reply;
    }
};
