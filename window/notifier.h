#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include "engine/outcomemessages.h"

class QWidget;
class ToastTip;

// What the window tells the user, in one place: toasts, routine notes for the status bar,
// and the modal boxes and file dialogs, which go through the dialog seam (window/dialogs.h)
// so that a test can answer them. Every message is kept in the log with its time and kind.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using Kind = MessageKind;
    struct Entry
    {
        QDateTime time;
        Kind kind = Kind::Info;
        QString text;
    };
    // "info", "success" or "error": the kind's pictures and the log's data.
    static QString kindName(Kind kind);

    // dialogParent: the window the boxes belong to.
    explicit Notifier(QWidget *dialogParent, QObject *parent = nullptr);
    ~Notifier() override;

    // A toast for two seconds.
    void toast(Kind kind, const QString &text);
    // A routine event: the status bar and the log, nothing that takes the eye.
    void note(const QString &text, Kind kind = Kind::Info);

    // Boxes with the single button OK.
    void information(const QString &title, const QString &text);
    void warning(const QString &title, const QString &text);
    // Yes and No; the button that closed the box.
    QMessageBox::StandardButton question(const QString &title, const QString &text,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::No);
    // Save, Discard or Cancel.
    QMessageBox::StandardButton saveChanges(const QString &title, const QString &text);
    // Yes (restore), Discard or Cancel (keep for later): see Dialogs::restoreWork.
    QMessageBox::StandardButton restoreWork(const QString &title, const QString &text);
    // A line of text; empty when cancelled.
    QString askText(const QString &title, const QString &label, const QString &initial = QString());
    // A password with a tick box named option; empty when cancelled.
    QString askPassword(const QString &title, const QString &label, const QString &option, bool *ticked);

    // The file dialogs start in the folder the same dialog (named by folderKey) was last
    // left in; an empty path when cancelled.
    QString openFileName(const QString &folderKey, const QString &caption, const QString &filter);
    QString saveFileName(const QString &folderKey, const QString &caption, const QString &filter);
    QString lastFolder(const QString &folderKey) const;
    // From now on what the user chose (the folders, say) is kept in the user's settings,
    // and read from there first. A window that is never started writes nothing there.
    void startRemembering();
    bool isRemembering() const { return m_remembering; }

    // The window is closing: nothing is shown any more, the toast goes at once.
    void silence();

    ToastTip *toastTip() const { return m_toast; }
    QList<Entry> entries() const { return m_entries; }
    QWidget *dialogParent() const { return m_parent; }

Q_SIGNALS:
    void logged(const Notifier::Entry &entry);
    // A short text for the status bar.
    void statusMessage(const QString &text);

private:
    void log(Kind kind, const QString &text);
    void placeToast();
    void keepFolder(const QString &folderKey, const QString &path);

    QPointer<QWidget> m_parent;
    ToastTip *m_toast = nullptr;
    QList<Entry> m_entries;
    QMap<QString, QString> m_folders;
    bool m_remembering = false;
    bool m_silenced = false;
};

Q_DECLARE_METATYPE(Notifier::Entry)
