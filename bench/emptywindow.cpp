// The least window the Qt of the build can show: the same Qt libraries as strider, one
// label, and the same "window shown" report. bench/compare-qt.sh starts it beside strider,
// so that what Qt alone costs (loading its libraries, its platform and fonts) stands apart
// from what Strider's own start adds.
#include <QApplication>
#include <QLabel>
#include <QNetworkProxy>
#include <QSerialPort>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Touches the serial port and network modules so that they are loaded as for strider.
    const QSerialPort port;
    const QNetworkProxy proxy;
    QLabel window(QStringLiteral("Strider"));
    window.resize(800, 600);
    window.show();
    std::fprintf(stderr, "window shown: %s\n", port.isOpen() || proxy.port() != 0 ? "?" : "empty window");
    std::fflush(stderr);
    return app.exec();
}
