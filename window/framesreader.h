#pragma once

#include <QList>
#include <QString>

#include "core/document/actioninfo.h"

class LanguageController;

// The frames of an action document's text (a file, the clipboard, a slot read back);
// false with the reader's reason in the window's language, also for a document without
// any frame.
bool readFramesText(const QString &text, const LanguageController &language, QList<ActionInfo> *frames,
                    QString *reason);
// The same for the document's bytes as a file holds them (UTF-8), without the size check.
bool readFramesBytes(const QByteArray &utf8, const LanguageController &language, QList<ActionInfo> *frames,
                     QString *reason);
