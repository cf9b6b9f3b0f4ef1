#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The two language tables, class-wide and read-only after start.
class LanguageTool
{
public:
    LanguageTool() = delete;

    // Key-text pairs in the order in which they stand in the file.
    using Table = std::vector<std::pair<QString, QString>>;

    static Table cnList;
    static Table enList;

    // The resource base directory joined with a relative path.
    static QString resource_path(const QString &relative);
    // The table read from "language/" + code + ".json"; empty when the file is missing,
    // unreadable, not UTF-8 or not a JSON object.
    static Table initLanguage(const QString &code);
    // The table of a language file's bytes: the members whose values are text, in file
    // order; empty when the bytes are not a JSON object in well-formed UTF-8.
    static Table tableFromBytes(const QByteArray &bytes);
    // Loads cnList and enList; run once before the window is built.
    static void loadTables();
    static QString getTranslateStr(const QString &code, const QString &key);
    // The message of key in the language code with its first "{}" filled by value; empty
    // where that language's table lacks it.
    static QString message(const QString &code, const QString &key, const QString &value = QString());
    static std::optional<QString> findKeyByStr(const QString &code, const QString &text);

    // The base rule: the application directory when it holds language/cn.json or
    // language/en.json, else ../share/strider/ beside it when that does (an installed
    // program), else the working directory.
    static QString resourceBaseFor(const QString &applicationDir, const QString &workingDir);

    // Tests point the base directory elsewhere; empty restores the default.
    static void setResourceBase(const QString &directory);
};
