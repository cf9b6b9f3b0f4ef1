#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "window/dialogs.h"

// Answers the window's boxes and file dialogs during a test. Each expected request is
// queued with its answer; a request that was not expected is recorded as a failure and
// answered as if the user had closed it. Install in a test and check failures() at the
// end (or call verify()).
class ExpectedDialogs
{
public:
    ExpectedDialogs();
    ~ExpectedDialogs();

    // Expects the next request to be of this kind; title and text are checked when not null.
    void expect(DialogRequest::Kind kind, DialogAnswer answer, const QString &title = QString(),
                const QString &text = QString());
    void expectInformation(const QString &title = QString(), const QString &text = QString());
    void expectQuestion(QMessageBox::StandardButton answer, const QString &title = QString(),
                        const QString &text = QString());
    void expectOpenFile(const QString &path);
    void expectSaveFile(const QString &path);
    // A line of text asked for, answered with typed (empty: cancelled).
    void expectText(const QString &typed, const QString &title = QString());
    // The Save, Discard or Cancel box of a modified document, answered with button.
    void expectSaveChanges(QMessageBox::StandardButton answer, const QString &title = QString(),
                           const QString &text = QString());
    // The box offering the work of a window that did not end cleanly, answered with button
    // (Yes, Discard, Cancel, or NoButton for a box closed without an answer).
    void expectRestoreWork(QMessageBox::StandardButton answer, const QString &title = QString(),
                           const QString &text = QString());

    // Every request seen, in order.
    QList<DialogRequest> seen() const { return m_seen; }
    // What went wrong: unexpected requests, mismatched titles or texts.
    QStringList failures() const { return m_failures; }
    // Expected requests that never came.
    int pending() const { return m_expected.size(); }

private:
    struct Expected
    {
        DialogRequest::Kind kind;
        DialogAnswer answer;
        QString title;
        QString text;
    };
    DialogAnswer respond(const DialogRequest &request);

    QList<Expected> m_expected;
    QList<DialogRequest> m_seen;
    QStringList m_failures;
};
