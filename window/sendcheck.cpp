/*
 * Runs the group check before sending and turns a problem into one warning; true tells the caller
 * to stop.
 */
#include "window/sendcheck.h"

#include "core/document/groupcheck.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

bool refuseUnsendableGroup(const QList<ActionInfo> &frames, const QString &document, const QString &title,
                           Notifier &notifier, const LanguageController &language)
{
    // The size is counted in UTF-8 bytes, not characters: an "é" in the document counts as 2.
    const GroupCheck::Problem problem = GroupCheck::checkGroup(frames, document.toUtf8().size());
    if (problem.ok())
        return false;
    const auto message = [&language](const QString &key) { return language.message(key); };
    notifier.warning(title, GroupCheck::describe(problem, message) + QLatin1Char('\n') +
                                message(QStringLiteral("group_not_sent")));
    return true;
}
