/*
 * Stands in for the user while a test runs: the constructor installs respond() as the responder of
 * Dialogs, and the destructor puts an empty one in its place. The expect calls queue answers, and
 * a request takes the one at the front, so they must be queued in the order the requests will
 * come. A mismatch does not stop the test; it is kept as text to be read afterwards.
 */
#include "tests/support/dialogexpect.h"

ExpectedDialogs::ExpectedDialogs()
{
    Dialogs::setResponder([this](const DialogRequest &request) { return respond(request); });
}

ExpectedDialogs::~ExpectedDialogs()
{
    Dialogs::setResponder({});
}

void ExpectedDialogs::expect(DialogRequest::Kind kind, DialogAnswer answer, const QString &title, const QString &text)
{
    m_expected.append({kind, answer, title, text});
}

void ExpectedDialogs::expectInformation(const QString &title, const QString &text)
{
    expect(DialogRequest::Information, {QMessageBox::Yes, {}, {}}, title, text);
}

void ExpectedDialogs::expectQuestion(QMessageBox::StandardButton answer, const QString &title, const QString &text)
{
    expect(DialogRequest::Question, {answer, {}, {}}, title, text);
}

void ExpectedDialogs::expectRestoreWork(QMessageBox::StandardButton answer, const QString &title, const QString &text)
{
    expect(DialogRequest::RestoreWork, {answer, {}, {}}, title, text);
}

void ExpectedDialogs::expectOpenFile(const QString &path)
{
    // Title and text stay null here, so respond() compares just the kind.
    expect(DialogRequest::OpenFile, {QMessageBox::NoButton, path, {}});
}

void ExpectedDialogs::expectSaveFile(const QString &path)
{
    expect(DialogRequest::SaveFile, {QMessageBox::NoButton, path, {}});
}

void ExpectedDialogs::expectText(const QString &typed, const QString &title)
{
    expect(DialogRequest::Text, {QMessageBox::NoButton, {}, typed}, title);
}

void ExpectedDialogs::expectSaveChanges(QMessageBox::StandardButton answer, const QString &title, const QString &text)
{
    expect(DialogRequest::SaveChanges, {answer, {}, {}}, title, text);
}

DialogAnswer ExpectedDialogs::respond(const DialogRequest &request)
{
    m_seen.append(request);
    if (m_expected.isEmpty()) {
        m_failures
            << QStringLiteral("unexpected dialog %1: %2 / %3").arg(int(request.kind)).arg(request.title, request.text);
        return {QMessageBox::NoButton, {}, {}};
    }
    const Expected expected = m_expected.takeFirst();
    // A request of the wrong kind still uses up the expectation and gets its answer, so one
    // request that never came shifts the later ones and can cause several failures.
    if (expected.kind != request.kind)
        m_failures << QStringLiteral("dialog kind %1, expected %2").arg(int(request.kind)).arg(int(expected.kind));
    // Null means "not checked"; a title that is empty but not null demands an empty title.
    if (!expected.title.isNull() && expected.title != request.title)
        m_failures << QStringLiteral("dialog title '%1', expected '%2'").arg(request.title, expected.title);
    if (!expected.text.isNull() && expected.text != request.text)
        m_failures << QStringLiteral("dialog text '%1', expected '%2'").arg(request.text, expected.text);
    return expected.answer;
}
