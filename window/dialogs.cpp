/*
 * Sends each box, file dialog and text question either to an installed responder or to the
 * matching Qt dialog. One process-wide responder, held in a function-local static, is tested first
 * by each function that asks something. When it is set, the arguments are packed into a
 * DialogRequest and the function returns the part of the answer it needs. Otherwise the Qt dialog
 * runs modally and its result is brought to the same form, with an empty string for a cancelled
 * path or text. setResponder() switches between the two ways and takes effect from the next
 * question on.
 */
#include "window/dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Returned by reference so that setResponder() can assign to it. An empty std::function tests
// false, which is what selects the real dialogs.
DialogResponder &responder()
{
    static DialogResponder current;
    return current;
}

// Callers test responder() before they come here: calling an empty std::function throws
// std::bad_function_call.
DialogAnswer ask(DialogRequest::Kind kind, const QString &title, const QString &text, const QString &filter = QString(),
                 const QString &directory = QString(),
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    DialogRequest request;
    request.kind = kind;
    request.title = title;
    request.text = text;
    request.filter = filter;
    request.directory = directory;
    request.defaultButton = defaultButton;
    return responder()(request);
}
} // namespace

namespace Dialogs {

void information(QWidget *parent, const QString &title, const QString &text)
{
    if (responder()) {
        // The answer is dropped, since a box with only OK has nothing to report.
        ask(DialogRequest::Information, title, text);
        return;
    }
    QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void warning(QWidget *parent, const QString &title, const QString &text)
{
    if (responder()) {
        ask(DialogRequest::Warning, title, text);
        return;
    }
    QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButton defaultButton)
{
    // The responder's button is passed on unchecked: a default DialogAnswer yields NoButton, so
    // callers should compare with Yes rather than with No.
    if (responder())
        return ask(DialogRequest::Question, title, text, {}, {}, defaultButton).button;
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &directory)
{
    if (responder())
        return ask(DialogRequest::OpenFile, caption, {}, filter, directory).path;
    // Qt takes the directory before the filter, the reverse of this function's parameters; both
    // are strings, so a swap would still compile.
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &directory)
{
    if (responder())
        return ask(DialogRequest::SaveFile, caption, {}, filter, directory).path;
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString text(QWidget *parent, const QString &title, const QString &label, const QString &initial)
{
    // The initial text travels in the request's directory field.
    if (responder())
        return ask(DialogRequest::Text, title, label, {}, initial).text;
    // Accepting an empty field also returns an empty string, so a caller cannot tell it from
    // Cancel.
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    return ok ? typed : QString();
}

QString password(QWidget *parent, const QString &title, const QString &label, const QString &option, bool *ticked)
{
    *ticked = false;
    if (responder()) {
        // The request is filled by hand because ask() has no parameter for the tick box text. A
        // tick counts only together with a password, as in the real dialog below.
        DialogRequest request;
        request.kind = DialogRequest::Password;
        request.title = title;
        request.text = label;
        request.option = option;
        const DialogAnswer answer = responder()(request);
        *ticked = answer.ticked && !answer.text.isEmpty();
        return answer.text;
    }
    // The dialog lives on the stack and owns the widgets made below, which go with it when the
    // function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *field = new QLineEdit(&dialog);
    field->setEchoMode(QLineEdit::Password);
    auto *caption = new QLabel(label, &dialog);
    // The buddy lets a mnemonic in the label move the focus to the field.
    caption->setBuddy(field);
    auto *remember = new QCheckBox(option, &dialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addWidget(remember);
    layout->addWidget(buttons);
    // OK with an empty field counts as cancelled, and *ticked then keeps the false it was given at
    // the start.
    if (dialog.exec() != QDialog::Accepted || field->text().isEmpty())
        return QString();
    *ticked = remember->isChecked();
    return field->text();
}

QMessageBox::StandardButton saveChanges(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    if (responder()) {
        // No default button is named here, so the responder sees NoButton, although the real box
        // defaults to Save.
        button = ask(DialogRequest::SaveChanges, title, text).button;
    } else {
        QMessageBox box(QMessageBox::Warning, title, text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        button = QMessageBox::StandardButton(box.exec());
    }
    // Whatever else closed it keeps everything as it was.
    return button == QMessageBox::Save || button == QMessageBox::Discard ? button : QMessageBox::Cancel;
}

QMessageBox::StandardButton restoreWork(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    if (responder()) {
        button = ask(DialogRequest::RestoreWork, title, text, {}, {}, QMessageBox::Yes).button;
    } else {
        QMessageBox box(QMessageBox::Question, title, text,
                        QMessageBox::Yes | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        // exec() returns the standard button as an int, hence the cast back.
        button = QMessageBox::StandardButton(box.exec());
    }
    // Only an explicit answer restores or removes the work.
    return button == QMessageBox::Yes || button == QMessageBox::Discard ? button : QMessageBox::Cancel;
}

// An empty function, for example setResponder({}), makes the tests above fail and so brings the Qt
// dialogs back.
void setResponder(DialogResponder r)
{
    responder() = std::move(r);
}

} // namespace Dialogs
