#pragma once

#include <QString>

#include <functional>

class QAction;
class QWidget;

// Help > Getting Started: one page with pictures about the first hour with the program
// (the demo, connecting, posing, frames, saving, downloading, running, calibrating), in the
// window's language. The pages and their pictures are resources under :/help.
namespace GettingStarted {

// The page of a language ("cn", "en"; any other reads English).
QString pageUrl(const QString &language);
// The action `actionGettingStarted` of window: it opens the page in a dialog of window
// (`gettingStartedDialog`, its browser `gettingStartedText`) in language().
QAction *makeAction(QWidget *window, std::function<QString()> language);
// Shows the page in the language; a dialog already open shows it again in that language.
void show(QWidget *window, const QString &language);
// After a language switch: an open page follows.
void retranslate(QWidget *window, const QString &language);

} // namespace GettingStarted
