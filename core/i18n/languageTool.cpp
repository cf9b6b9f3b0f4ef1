#include "core/i18n/languageTool.h"
#include "core/installedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

LanguageTool::Table LanguageTool::cnList;
LanguageTool::Table LanguageTool::enList;

namespace {

QString &baseOverride()
{
    static QString directory;
    return directory;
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

QString LanguageTool::resourceBaseFor(const QString &applicationDir, const QString &workingDir)
{
    // An installed program may be started from anywhere (InstalledFiles); a build tree is
    // run from the source folder.
    const QString base = InstalledFiles::baseHolding(
        applicationDir, {QStringLiteral("language/cn.json"), QStringLiteral("language/en.json")});
    return base.isEmpty() ? workingDir : base;
}

QString LanguageTool::resource_path(const QString &relative)
{
    QString base = baseOverride();
    if (base.isEmpty()) {
        const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        base = resourceBaseFor(appDir, QDir::currentPath());
    }
    return QDir(base).filePath(relative);
}

LanguageTool::Table LanguageTool::tableFromBytes(const QByteArray &bytes)
{
    // The parser refuses ill-formed UTF-8 (overlong forms, surrogates, cut sequences) in
    // every string, and outside strings only ASCII is valid JSON. But it takes a NUL byte
    // outside a string for the end of the input and would ignore whatever follows it.
    if (bytes.contains('\0'))
        return {};
    // ordered_json keeps the members in file order, which the reverse lookup depends on.
    const auto document =
        nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return {};

    Table table;
    table.reserve(document.size());
    for (const auto &member : document.items()) {
        if (!member.value().is_string())
            continue;
        table.emplace_back(fromStd(member.key()), fromStd(member.value().get_ref<const std::string &>()));
    }
    return table;
}

LanguageTool::Table LanguageTool::initLanguage(const QString &code)
{
    QFile file(resource_path(QStringLiteral("language/") + code + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return tableFromBytes(bytes);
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

namespace {

bool isWide(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef);
}

} // namespace

QString LanguageTool::message(const QString &code, const QString &key, const QString &value)
{
    QString text = getTranslateStr(code, key);
    const int at = text.indexOf(QLatin1String("{}"));
    if (at < 0)
        return text;
    text.replace(at, 2, value);
    if (value.isEmpty())
        return text;
    // The texts leave a blank between a Chinese word and the value, as a name in Latin
    // letters needs; a Chinese value takes none.
    const int end = at + int(value.size());
    if (isWide(value.back()) && end + 1 < text.size() && text.at(end) == QLatin1Char(' ') && isWide(text.at(end + 1)))
        text.remove(end, 1);
    if (isWide(value.front()) && at >= 2 && text.at(at - 1) == QLatin1Char(' ') && isWide(text.at(at - 2)))
        text.remove(at - 1, 1);
    return text;
}
