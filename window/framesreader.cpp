/*
 * Turns an action document into frames through ActionDocument::read(), with problems worded by the
 * language controller. The text entry checks the size first, then hands its bytes to the other
 * one.
 */
#include "window/framesreader.h"

#include "core/document/actiondocument.h"
#include "core/document/groupcheck.h"
#include "window/languagecontroller.h"

bool readFramesText(const QString &text, const LanguageController &language, QList<ActionInfo> *frames, QString *reason)
{
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters: a Chinese character usually takes three.
    const GroupCheck::Problem size = GroupCheck::checkSize(utf8.size());
    if (!size.ok()) {
        if (reason)
            *reason = GroupCheck::describe(size, [&language](const QString &key) { return language.message(key); });
        return false;
    }
    return readFramesBytes(utf8, language, frames, reason);
}

bool readFramesBytes(const QByteArray &utf8, const LanguageController &language, QList<ActionInfo> *frames,
                     QString *reason)
{
    ActionDocument::ReadResult result = ActionDocument::read({utf8.constData(), std::size_t(utf8.size())});
    // *frames is written on success only, so a failed read leaves the caller's list as it was.
    if (result.ok() && !result.frames.isEmpty()) {
        *frames = std::move(result.frames);
        return true;
    }
    const QString why = ActionDocument::problemText(
        result, [&language](const QString &key, const QString &value) { return language.message(key, value); });
    if (reason)
        *reason = why;
    return false;
}
