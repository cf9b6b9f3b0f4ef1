#include "window/dialogs.h"

#include <QFileDialog>

namespace {
DialogResponder &responder()
{
    static DialogResponder current;
    return current;
}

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
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (responder())
        return ask({DialogRequest::OpenFile, caption, {}, filter}).path;
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (responder())
        return ask({DialogRequest::SaveFile, caption, {}, filter}).path;
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

QMessageBox::StandardButton saveChanges(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    if (responder()) {
        button = ask({DialogRequest::SaveChanges, title, text, {}}).button;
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

void setResponder(DialogResponder r)
{
    responder() = std::move(r);
}

} // namespace Dialogs
