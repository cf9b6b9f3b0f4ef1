// strider: the program's window.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <utility>

#include "window/mainwindow.h"
#include "core/i18n/languageTool.h"

namespace {

constexpr int usageErrorStatus = 2;

// Qt's own options, which QApplication takes out of the arguments itself; declared
// so that they are not refused before the window's platform is started.
void addQtOptions(QCommandLineParser &parser)
{
    const char *withValue[] = {
        "platform",   "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowtitle",
        "title",      "qwindowicon",        "icon",          "session", "display",         "name",     "style",
        "stylesheet", "qmljsdebugger"};
    const char *flags[] = {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Quiet unless asked for (QT_LOGGING_RULES="strider.startup.info=true"); a missing
// language file is a warning, shown by default.
Q_LOGGING_CATEGORY(lcStartup, "strider.startup", QtWarningMsg)

void reportCaptions()
{
    const std::pair<const char *, const LanguageTool::Table *> tables[] = {{"cn", &LanguageTool::cnList},
                                                                           {"en", &LanguageTool::enList}};
    for (const auto &[code, table] : tables) {
        const QFileInfo file(LanguageTool::resource_path(QStringLiteral("language/%1.json").arg(QLatin1String(code))));
        const QString path = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
        if (table->empty())
            qCWarning(lcStartup).noquote()
                << "no captions were read from" << path << "- the window's texts in that language stay empty";
        else
            qCInfo(lcStartup).noquote() << table->size() << "captions read from" << path;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Strider"));
    QCoreApplication::setApplicationVersion(MainWindow::version);
    QGuiApplication::setDesktopFileName(QStringLiteral("strider"));

    // The command line is read before any application object exists: --help, --version
    // and a wrong option must work where no display is available.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Editor and remote control for a four-legged walking robot with eight servos.\n"
                       "Qt's standard options, such as -platform, -style and -reverse, are accepted too."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all would list only the Qt options of a core
    // application, as no window platform is started here.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    addQtOptions(parser);

    const QStringList arguments = argumentsOf(argc, argv);
    QString error;
    if (!parser.parse(arguments))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "strider: %s\nTry 'strider --help' for more information.\n", qPrintable(error));
        return usageErrorStatus;
    }
    if (parser.isSet(helpOption)) {
        // The help text names the program as it was started, which needs an application object.
        QCoreApplication core(argc, argv);
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }

    Q_INIT_RESOURCE(resource);
    QApplication app(argc, argv);
    LanguageTool::loadTables();
    reportCaptions();
    MainWindow window;
    window.show();
    window.startSession();
    qCInfo(lcStartup).noquote() << "window shown:" << window.windowTitle();
    return app.exec();
}
