// strider-demo: the program's window with a simulated robot offered in the port box, on a
// pseudo-terminal where the system has them, else on a loopback TCP port
// (STRIDER_DEMO_TRANSPORT=pty or tcp chooses). Its port goes to stdout as "PORT <name>".
#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

#include "demo/demorobot.h"
#include "engine/interruptwatch.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "core/i18n/languageTool.h"
#include "engine/portlist.h"

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resource);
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
        window.show();
        if (port.isEmpty())
            Dialogs::warning(&window, QStringLiteral("strider-demo"),
                             window.message(QStringLiteral("sim_start_fail"), error));
        window.startSession();
        result = app.exec();
    }
    setPortLister({});
    robot.stop();
    return result;
}
