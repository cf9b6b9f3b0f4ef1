/*
 * Reads, writes and deletes keyring entries through QtKeychain, making its asynchronous jobs look
 * like plain calls. Each public call builds a job on its own stack; runJob() starts it and waits
 * in a local event loop until it finishes or the timer fires.
 */
#include "engine/link/secretstore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString service = QStringLiteral("Strider");

SecretStore::Result runJob(QKeychain::Job &job)
{
    // The job belongs to the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(SecretStore::timeoutMs);
    job.start();
    // A job that finished inside start() has already called quit(), which does nothing to a loop
    // not yet running; exec() would then wait for the timer.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    SecretStore::Result result;
    if (!finished) {
        result.error = QStringLiteral("the keyring did not answer within %1 s").arg(SecretStore::timeoutMs / 1000);
        return result;
    }
    result.ok = job.error() == QKeychain::NoError;
    result.missing = job.error() == QKeychain::EntryNotFound;
    if (!result.ok)
        result.error = job.errorString();
    return result;
}

} // namespace

SecretStore::Result SecretStore::read(const QString &key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    Result result = runJob(job);
    if (result.ok)
        result.secret = job.textData();
    return result;
}

SecretStore::Result SecretStore::write(const QString &key, const QString &secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(secret);
    return runJob(job);
}

SecretStore::Result SecretStore::remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    Result result = runJob(job);
    // Deleting what is not there counts as success; missing stays set, so the caller can still
    // tell.
    if (result.missing)
        result.ok = true;
    return result;
}
