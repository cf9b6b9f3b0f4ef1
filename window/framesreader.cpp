#include "window/framesreader.h"

#include "core/document/actiondocument.h"
#include "window/languagecontroller.h"

bool readFramesText(const QString &text, const LanguageController &language, QList<ActionInfo> *frames, QString *reason)
{
    const QByteArray utf8 = text.toUtf8();
    const ActionDocument::ReadResult result = ActionDocument::read({utf8.constData(), std::size_t(utf8.size())});
    QString why;
    switch (result.error) {
    case ActionDocument::ReadResult::None:
        if (!result.frames.isEmpty()) {
            *frames = result.frames;
            return true;
        }
        why = language.message(QStringLiteral("file_no_frames"));
        break;
    case ActionDocument::ReadResult::NotJson:
        why = language.message(QStringLiteral("file_not_json"));
        break;
    case ActionDocument::ReadResult::NoActions:
        why = language.message(QStringLiteral("file_no_actions"));
        break;
    case ActionDocument::ReadResult::BadFrame:
        why = language.message(QStringLiteral("file_bad_frame"), QString::number(result.badFrame));
        break;
    }
    if (reason)
        *reason = why;
    return false;
}
