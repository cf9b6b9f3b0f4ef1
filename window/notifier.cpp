/*
 * Messages take one of three routes here, a toast, a status bar note or a modal OK box, and each
 * is logged and announced through log() before it is shown. Questions and text prompts go straight
 * to Dialogs and leave no log entry. The file dialogs share a folder memory: lastFolder() gives
 * the start and keepFolder() stores the outcome, in m_folders and, once startRemembering() has
 * run, in the user's settings too. After silence(), toasts, notes and OK boxes are dropped without
 * being logged, while questions and file dialogs still open.
 */
#include "window/notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "window/components.h"
#include "window/dialogs.h"
#include "window/usersettings.h"

namespace {

QString settingsKey(const QString &folderKey)
{
    return QStringLiteral("folders/") + folderKey;
}

} // namespace

Notifier::Notifier(QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_parent(dialogParent), m_toast(new ToastTip())
{
    setObjectName(QStringLiteral("notifier"));
}

Notifier::~Notifier()
{
    // The toast was created without being given a parent, so it is deleted here by hand.
    delete m_toast;
}

QString Notifier::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Success:
        return QStringLiteral("success");
    case Kind::Error:
        return QStringLiteral("error");
    // Info leaves the switch, so the return below also serves a value outside the three kinds.
    case Kind::Info:
        break;
    }
    return QStringLiteral("info");
}

void Notifier::log(Kind kind, const QString &text)
{
    const Entry entry{QDateTime::currentDateTime(), kind, text};
    m_entries.append(entry);
    emit logged(entry);
}

void Notifier::toast(Kind kind, const QString &text)
{
    if (m_silenced)
        return;
    log(kind, text);
    m_toast->showText(kindName(kind), text);
    placeToast();
}

void Notifier::placeToast()
{
    // Over the right end of the menu and tool bars, where nothing is: not over a panel's
    // buttons nor over a box's text.
    if (!m_parent || !m_parent->isVisible())
        return;
    // The toast must take the size of its new text first, since its width sets the position: with
    // window.right() at 999 and a toast 200 wide, the left edge lands at 791.
    m_toast->adjustSize();
    const QRect window(m_parent->mapToGlobal(QPoint(0, 0)), m_parent->size());
    m_toast->move(window.right() - m_toast->width() - 8, window.top() + 2);
}

void Notifier::note(const QString &text, Kind kind)
{
    if (m_silenced)
        return;
    log(kind, text);
    emit statusMessage(text);
}

void Notifier::information(const QString &title, const QString &text)
{
    if (m_silenced)
        return;
    log(Kind::Info, text);
    Dialogs::information(m_parent, title, text);
}

void Notifier::warning(const QString &title, const QString &text)
{
    if (m_silenced)
        return;
    log(Kind::Error, text);
    Dialogs::warning(m_parent, title, text);
}

QMessageBox::StandardButton Notifier::question(const QString &title, const QString &text,
                                               QMessageBox::StandardButton defaultButton)
{
    return Dialogs::question(m_parent, title, text, defaultButton);
}

QMessageBox::StandardButton Notifier::saveChanges(const QString &title, const QString &text)
{
    return Dialogs::saveChanges(m_parent, title, text);
}

QMessageBox::StandardButton Notifier::restoreWork(const QString &title, const QString &text)
{
    return Dialogs::restoreWork(m_parent, title, text);
}

QString Notifier::askText(const QString &title, const QString &label, const QString &initial)
{
    return Dialogs::text(m_parent, title, label, initial);
}

QString Notifier::askPassword(const QString &title, const QString &label, const QString &option, bool *ticked)
{
    return Dialogs::password(m_parent, title, label, option, ticked);
}

// A folder kept during this run wins and is returned as it is; the settings are asked only when
// there is none and remembering is on.
QString Notifier::lastFolder(const QString &folderKey) const
{
    const QString kept = m_folders.value(folderKey);
    if (!kept.isEmpty() || !m_remembering)
        return kept;
    const QString remembered = userSettings().value(settingsKey(folderKey)).toString();
    // A folder that has gone since is no place to start from.
    return QFileInfo(remembered).isDir() ? remembered : QString();
}

void Notifier::keepFolder(const QString &folderKey, const QString &path)
{
    // A cancelled dialog gives an empty path, which must not replace the folder kept before.
    if (path.isEmpty())
        return;
    // The folder is taken from the file's path: /a/b/c.txt keeps /a/b.
    const QString folder = QFileInfo(path).absolutePath();
    m_folders.insert(folderKey, folder);
    if (m_remembering) {
        QSettings settings = userSettings();
        settings.setValue(settingsKey(folderKey), folder);
    }
}

QString Notifier::openFileName(const QString &folderKey, const QString &caption, const QString &filter)
{
    const QString path = Dialogs::openFileName(m_parent, caption, filter, lastFolder(folderKey));
    keepFolder(folderKey, path);
    return path;
}

QString Notifier::saveFileName(const QString &folderKey, const QString &caption, const QString &filter)
{
    const QString path = Dialogs::saveFileName(m_parent, caption, filter, lastFolder(folderKey));
    keepFolder(folderKey, path);
    return path;
}

void Notifier::startRemembering()
{
    m_remembering = true;
}

void Notifier::silence()
{
    // Nothing here clears the flag again, so silencing lasts as long as the object.
    m_silenced = true;
    m_toast->close();
}
