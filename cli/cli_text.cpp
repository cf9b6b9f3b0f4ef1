/*
 * Prints the command line's output and looks up its messages in the language tables. Complete
 * lines pass through out() and err(), which write to the streams or, while the calling thread
 * captures, append to its lists. Unfinished text passes through errRaw(), which ProgressBar uses
 * to redraw its line in place.
 */
#include "cli/cli_text.h"
#include "core/installedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cstdio>

#include "engine/platform.h"
#include "core/i18n/languageTool.h"
#include "core/i18n/languagechoice.h"

namespace {

// Each thread has its own pointer, null at first, so a thread prints to the streams until it calls
// captureInto(). The target is not owned and must outlive the capture.
thread_local CliText::Captured *capturedHere = nullptr;

void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

bool CliText::isTerminal(FILE *stream)
{
    return Platform::isTerminal(stream);
}

QString CliText::systemLanguage()
{
    // The leading :: selects the global function; without it this member would call itself without
    // end.
    return ::systemLanguage();
}

void CliText::loadTables()
{
    // The program may be started from anywhere (InstalledFiles); a build tree keeps the
    // tables in its source folder.
    QString base = InstalledFiles::baseHolding(QCoreApplication::applicationDirPath(),
                                               {QStringLiteral("language/en.json"), QStringLiteral("language/cn.json")});
    if (base.isEmpty())
        base = QStringLiteral(STRIDER_SOURCE_DIR);
    LanguageTool::setResourceBase(base);
    LanguageTool::loadTables();
}

QString CliText::message(const QString &key, const QString &value) const
{
    // The command line never prints an empty line for a text: English where the chosen
    // language lacks it, else the key itself.
    for (const QString &code : {m_language, QStringLiteral("en")}) {
        if (!LanguageTool::getTranslateStr(code, key).isEmpty())
            return LanguageTool::message(code, key, value);
    }
    // The key disk_full with the value x gives "disk_full: x".
    return value.isEmpty() ? key : key + QStringLiteral(": ") + value;
}

void CliText::captureInto(Captured *captured)
{
    capturedHere = captured;
}

void CliText::out(const QString &line)
{
    if (capturedHere)
        capturedHere->out << line;
    else
        writeTo(stdout, line + QLatin1Char('\n'));
}

void CliText::err(const QString &line)
{
    if (capturedHere)
        capturedHere->err << line;
    else
        writeTo(stderr, line + QLatin1Char('\n'));
}

void CliText::errRaw(const QString &text)
{
    // A piece of a line has no place in the captured lists, which hold whole lines, so it is
    // dropped.
    if (!capturedHere)
        writeTo(stderr, text);
}

// A bar among several robots' results would tear their lines apart.
ProgressBar::ProgressBar() : m_enabled(CliText::isTerminal(stderr) && !capturedHere) {}

void ProgressBar::update(int done, int total)
{
    // The test of total also guards the divisions below against zero.
    if (!m_enabled || total <= 0)
        return;
    constexpr int width = 30;
    // The product is taken in 64 bits so that a large done cannot overflow int. With done 3 and
    // total 7, 12 of the 30 places are filled and the percentage is 42.
    const int filled = int(qint64(done) * width / total);
    const int percent = int(qint64(done) * 100 / total);
    // The carriage return goes back to the start of the line, so each call draws over the last
    // bar. The percentage is padded to three places to keep the text after it from shifting.
    CliText::errRaw(QStringLiteral("\r[%1%2] %3% %4/%5")
                        .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('-')))
                        .arg(percent, 3)
                        .arg(done)
                        .arg(total));
    m_drawn = true;
}

void ProgressBar::finish()
{
    if (m_drawn)
        CliText::errRaw(QStringLiteral("\n"));
    // Cleared so that a second finish() prints no further line end.
    m_drawn = false;
}
