#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// What strider-cli prints: results on stdout, one-line messages on stderr, both UTF-8,
// messages looked up in the language tables by key.
class CliText
{
public:
    // "cn" when the system's message language is Chinese, else "en".
    static QString systemLanguage();

    // Loads the language tables from where the program's files are, wherever it is
    // started from.
    static void loadTables();

    void setLanguage(const QString &code) { m_language = code; }
    QString language() const { return m_language; }

    // The text of key in the chosen language, its "{}" replaced by value. A key missing
    // from the tables still says something: the key and the value.
    QString message(const QString &key, const QString &value = QString()) const;

    // One line on stdout, flushed at once (a pipe must see each frame as it comes).
    static void out(const QString &line);
    // One line on stderr.
    static void err(const QString &line);
    // Text on stderr without a line end (prompts, the progress bar).
    static void errRaw(const QString &text);
    static bool isTerminal(FILE *stream);

    // What one robot's command printed, kept while it runs among others on its own thread.
    struct Captured
    {
        QStringList out;
        QStringList err;
    };
    // From now on, out() and err() of the calling thread go into captured instead of the
    // streams (nullptr: to the streams again); errRaw() writes nothing there.
    static void captureInto(Captured *captured);

private:
    QString m_language = QStringLiteral("en");
};

// A bar of pieces done on stderr, drawn only when stderr is a terminal.
class ProgressBar
{
public:
    ProgressBar();
    void update(int done, int total);
    // Ends the bar's line, so that what follows starts on a line of its own.
    void finish();

private:
    bool m_enabled = false;
    bool m_drawn = false;
};
