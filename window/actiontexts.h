#pragma once

#include <QString>
#include <QStringList>

class QObject;

// The texts of the window's actions in both languages, by object name: what the menus
// show, and the status tip that says what the action does. The tooltips follow the texts
// (keepShortcutToolTip). Actions whose text changes with their state (undo, redo, the
// connection, the online run) get only their status tips here.
namespace ActionTexts {

// Sets the text and status tip of every known action below root in language ("cn", "en").
void apply(QObject *root, const QString &language);
// The language key of a known action's status tip; empty for other actions.
QString statusKey(const QString &objectName);
// The object names of every action the table knows.
QStringList actionNames();
// Every key the table looks up.
QStringList keys();

} // namespace ActionTexts
