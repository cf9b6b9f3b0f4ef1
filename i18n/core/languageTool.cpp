/*
 * Loads two translation tables from JSON files and looks texts up in both directions, from key to
 * text and from text back to key. loadTables fills the shared static tables through initLanguage,
 * which finds its file with resource_path; lookups before that search empty tables. A resource
 * base set by setResourceBase takes effect only for paths resolved afterwards, so it has to come
 * before loadTables. Tables are lists of pairs searched from the front, so file order decides
 * between equal texts.
 */
#include "i18n/core/languageTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

LanguageTool::Table LanguageTool::cnList;
LanguageTool::Table LanguageTool::enList;

namespace {

// A function-local static is built on first use, so the override does not depend on the order in
// which static objects are initialised.
QString &baseOverride()
{
    static QString directory;
    return directory;
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // Only the second byte has a narrower range after some lead bytes: E0 80 80 would be an
        // overlong form, ED A0 80 the surrogate U+D800, and F4 90 80 80 lies above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Checked before any continuation byte is read, so a sequence cut off at the end of the
        // input is refused instead of read past.
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

const LanguageTool::Table *tableFor(const QString &code)
{
    if (code == QLatin1String("cn"))
        return &LanguageTool::cnList;
    if (code == QLatin1String("en"))
        return &LanguageTool::enList;
    return nullptr;
}

} // namespace

// Either one of the two files is enough to choose the application folder.
QString LanguageTool::resourceBaseFor(const QString &applicationDir, const QString &workingDir)
{
    // An installed program keeps language/ beside its binary and may be started from
    // anywhere; a build tree is run from the source folder.
    if (!applicationDir.isEmpty()) {
        const QDir dir(applicationDir);
        if (QFileInfo::exists(dir.filePath(QStringLiteral("language/cn.json"))) ||
            QFileInfo::exists(dir.filePath(QStringLiteral("language/en.json"))))
            return applicationDir;
    }
    return workingDir;
}

QString LanguageTool::resource_path(const QString &relative)
{
    QString base = baseOverride();
    if (base.isEmpty()) {
        // applicationDirPath needs an application object; without one the empty path makes
        // resourceBaseFor fall back to the working folder.
        const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        base = resourceBaseFor(appDir, QDir::currentPath());
    }
    return QDir(base).filePath(relative);
}

// Returns an empty table when the file cannot be read, is not valid UTF-8 or holds no JSON object,
// so callers see a failure only as missing entries.
LanguageTool::Table LanguageTool::initLanguage(const QString &code)
{
    QFile file(resource_path(QStringLiteral("language/") + code + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || !isValidUtf8(bytes))
        return {};

    // ordered_json keeps the members in file order, which the reverse lookup depends on.
    const auto document =
        nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // With exceptions switched off in the parse call, a syntax error shows up as a discarded
    // value.
    if (document.is_discarded() || !document.is_object())
        return {};

    Table table;
    table.reserve(document.size());
    for (const auto &member : document.items()) {
        // Skipping a member that is not a string keeps the rest of the table; get_ref below would
        // throw on another type.
        if (!member.value().is_string())
            continue;
        table.emplace_back(fromStd(member.key()), fromStd(member.value().get_ref<const std::string &>()));
    }
    return table;
}

void LanguageTool::loadTables()
{
    cnList = initLanguage(QStringLiteral("cn"));
    enList = initLanguage(QStringLiteral("en"));
}

QString LanguageTool::getTranslateStr(const QString &code, const QString &key)
{
    const Table *table = tableFor(code);
    if (!table)
        return {};
    for (const auto &entry : *table) {
        if (entry.first == key)
            return entry.second;
    }
    return {};
}

// Searches the table of the other language: for cn the text is looked up in enList, for every
// other code in cnList. When several keys share a text, the first in file order is returned.
std::optional<QString> LanguageTool::findKeyByStr(const QString &code, const QString &text)
{
    const Table &other = code == QLatin1String("cn") ? enList : cnList;
    for (const auto &entry : other) {
        if (entry.second == text)
            return entry.first;
    }
    return std::nullopt;
}

void LanguageTool::setResourceBase(const QString &directory)
{
    baseOverride() = directory;
}
