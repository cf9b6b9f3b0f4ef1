#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every modal box and file dialog of the window goes through here, so that a test can
// answer them without a person: it installs a responder, which receives each request
// instead of the real dialog.
struct DialogRequest
{
    enum Kind { Information, Warning, Question, OpenFile, SaveFile, SaveChanges, Text, RestoreWork, Password };
    Kind kind = Information;
    QString title;     // box title, or the file dialog's caption
    QString text;      // box text; the label of a text question
    QString filter;    // file dialogs
    QString directory; // file dialogs: the folder they start in; a text question: its initial text
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // questions
    QString option;    // a password question: the text of its tick box
};

struct DialogAnswer
{
    QMessageBox::StandardButton button = QMessageBox::NoButton; // boxes
    QString path;                                               // file dialogs; empty = cancelled
    QString text;                                               // a text question; empty = cancelled
    bool ticked = false;                                        // a password question's tick box
};

using DialogResponder = std::function<DialogAnswer(const DialogRequest &)>;

namespace Dialogs {

// An information box with the single button OK, also the default.
void information(QWidget *parent, const QString &title, const QString &text);
// A warning box with the single button OK: for failures the user must act on.
void warning(QWidget *parent, const QString &title, const QString &text);
// A question box with Yes and No, defaultButton (No unless told) the default; the button
// that closed it.
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::No);
// Path chosen in the open or save dialog, which starts in directory; empty when cancelled.
QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &directory = QString());
QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &directory = QString());
// A line of text asked for with label, initial in the field; empty when cancelled.
QString text(QWidget *parent, const QString &title, const QString &label, const QString &initial = QString());
// A password asked for with label, typed unseen, and a tick box named option (not ticked
// at first); empty when cancelled. *ticked: whether the box was ticked.
QString password(QWidget *parent, const QString &title, const QString &label, const QString &option, bool *ticked);
// A box with Save, Discard and Cancel, Save the default and Escape Cancel: for a modified
// document about to be closed or replaced. Save, Discard or Cancel (also for any other answer).
QMessageBox::StandardButton saveChanges(QWidget *parent, const QString &title, const QString &text);
// A box with Yes, Discard and Cancel about work left by a window that did not end cleanly:
// Yes (the default) restores it, Discard lets it go, Cancel (also Escape and closing the
// box) keeps it for later. Yes, Discard or Cancel (also for any other answer).
QMessageBox::StandardButton restoreWork(QWidget *parent, const QString &title, const QString &text);

// Replaces every dialog by the responder; an empty responder restores the real ones.
void setResponder(DialogResponder responder);

} // namespace Dialogs
