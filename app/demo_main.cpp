// strider-demo: the program's window with a simulated robot offered in the port box, on a
// pseudo-terminal where the system has them, else on a loopback TCP port
// (STRIDER_DEMO_TRANSPORT=pty or tcp chooses). Its port goes to stdout as "PORT <name>".
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>

#include <cstdio>
#include <cstring>

#include "demo/demorobot.h"
#include "engine/interruptwatch.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "core/i18n/languageTool.h"
#include "engine/portlist.h"
#include "window/languagecontroller.h"
#include "window/portpanel.h"

namespace {

// Help needs no display: it is printed before any window exists.
bool asksForHelp(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resource);
    if (asksForHelp(argc, argv)) {
        const QCoreApplication core(argc, argv);
        LanguageTool::loadTables();
        const QString code = QLocale().language() == QLocale::Chinese ? QStringLiteral("cn") : QStringLiteral("en");
        std::printf("%s\n", qPrintable(LanguageTool::getTranslateStr(code, QStringLiteral("demo_help"))));
        return 0;
    }
    QApplication app(argc, argv);
    LanguageTool::loadTables();

    // SIGTERM or Ctrl-C end the demo as a closed window does, so that its simulated robot
    // and temporary folders go with it.
    const InterruptWatch interrupt([](int) { QCoreApplication::quit(); });

    DemoRobot robot;
    QString error;
    const QString port = robot.start(DemoRobot::chosenTransport(), &error);
    if (!port.isEmpty()) {
        setPortLister(robot.portLister());
        // For scripts that reach the robot beside the window, as the simulator announces it.
        std::printf("PORT %s\n", qPrintable(port));
        std::fflush(stdout);
    }

    int result = 0;
    {
        MainWindow window;
        window.portPanel().setOwnPort(port);
        // After an unplug (or a robot that went astray) the demo starts its robot afresh.
        auto *restart = new QAction(&window);
        restart->setObjectName(QStringLiteral("actionRestartSimulatedRobot"));
        if (auto *menu = window.findChild<QMenu *>(QStringLiteral("menuRobot")))
            menu->addAction(restart);
        const auto retranslate = [&window, restart] {
            restart->setText(window.message(QStringLiteral("action_restart_simulated_robot")));
            restart->setStatusTip(window.message(QStringLiteral("status_actionRestartSimulatedRobot")));
        };
        QObject::connect(&window.languages(), &LanguageController::languageChanged, restart, retranslate);
        retranslate();
        QObject::connect(restart, &QAction::triggered, &window, [&] {
            if (!window.portPanel().port().isEmpty())
                window.portPanel().disconnectFromRobot();
            robot.stop();
            QString why;
            const QString again = robot.start(DemoRobot::chosenTransport(), &why);
            window.portPanel().setOwnPort(again);
            if (again.isEmpty()) {
                Dialogs::warning(&window, QStringLiteral("strider-demo"),
                                 window.message(QStringLiteral("sim_start_fail"), why));
                return;
            }
            setPortLister(robot.portLister());
            window.portPanel().connectTo(again);
        });
        window.show();
        if (port.isEmpty())
            Dialogs::warning(&window, QStringLiteral("strider-demo"),
                             window.message(QStringLiteral("sim_start_fail"), error));
        window.startSession();
        // The demo is about its robot: it is connected from the start.
        if (!port.isEmpty())
            window.portPanel().connectTo(port);
        result = app.exec();
    }
    setPortLister({});
    robot.stop();
    return result;
}
