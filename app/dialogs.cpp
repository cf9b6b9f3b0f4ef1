/*
 * Shows the program's message boxes and file choosers, or hands them to a replaceable responder
 * instead. While a responder is set, each function packs its arguments into a request and gets the
 * answer from that responder, so no window opens; otherwise the matching Qt dialog runs.
 */
#include "app/dialogs.h"

#include <QFileDialog>

namespace {
DialogResponder &responder()
{
    // Built on first use, so it exists however early the first call comes.
    static DialogResponder current;
    return current;
}

// Call it only after responder() has tested true, as the functions below do.
DialogAnswer ask(DialogRequest request)
{
    return responder()(request);
}
} // namespace

namespace Dialogs {

void information(QWidget *parent, const QString &title, const QString &text)
{
    if (responder()) {
        ask({DialogRequest::Information, title, text, {}});
        return;
    }
    QMessageBox::information(parent, title, text, QMessageBox::Yes, QMessageBox::Yes);
}

void warning(QWidget *parent, const QString &title, const QString &text)
{
    if (responder()) {
        ask({DialogRequest::Warning, title, text, {}});
        return;
    }
    QMessageBox::warning(parent, title, text, QMessageBox::Yes, QMessageBox::Yes);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text)
{
    if (responder())
        return ask({DialogRequest::Question, title, text, {}}).button;
    // No is the default button, so a hasty Enter declines.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (responder())
        return ask({DialogRequest::OpenFile, caption, {}, filter}).path;
    // Returns an empty string when the user cancels.
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (responder())
        return ask({DialogRequest::SaveFile, caption, {}, filter}).path;
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

void setResponder(DialogResponder r)
{
    responder() = std::move(r);
}

} // namespace Dialogs
