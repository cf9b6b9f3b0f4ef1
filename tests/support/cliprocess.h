#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/i18n/languageTool.h"

// The command-line program as a test runs it: built one folder above the test programs,
// started in a plain environment, its stdin closed, waited for within a bound.

inline QString cliPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../strider-cli"));
}

// The text of key in the language code with its "{}" filled by value.
inline QString msg(const QString &code, const char *key, const QString &value = QString())
{
    QString text = LanguageTool::getTranslateStr(code, QString::fromLatin1(key));
    const int at = text.indexOf(QLatin1String("{}"));
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

inline QString en(const char *key, const QString &value = QString())
{
    return msg(QStringLiteral("en"), key, value);
}

// This process's environment without the variables that would pick a port or a language for
// the program: a developer's own settings change no test.
inline QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"STRIDER_PORT", "LANGUAGE", "LANG", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

struct CliRun
{
    int status = -1; // the exit code; -1 when the program did not start, crashed or was stopped
    QString out;
    QString err;
    QByteArray outBytes; // stdout as written, for checks to the byte
};

// Waits for a started program to end and collects what it wrote; one still running after
// timeoutMs is killed and yields an empty run.
inline CliRun finishCli(QProcess &process, int timeoutMs = 30000)
{
    CliRun result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.outBytes = process.readAllStandardOutput();
    result.out = QString::fromUtf8(result.outBytes);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs the program with arguments in folder (empty: this process's own) and stdin closed.
// setUp, when given, prepares the process last before it starts (its channels, say).
inline CliRun runCli(const QString &folder, const QStringList &arguments,
                     const QProcessEnvironment &environment = cliEnvironment(), int timeoutMs = 30000,
                     const std::function<void(QProcess &)> &setUp = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    if (setUp)
        setUp(process);
    process.start(cliPath(), arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.closeWriteChannel();
    return finishCli(process, timeoutMs);
}
