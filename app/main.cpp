#include <QApplication>

#include "app/mainwindow.h"
#include "i18n/core/languageTool.h"

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resource);
    QApplication app(argc, argv);
    LanguageTool::loadTables();
    MainWindow window;
    window.show();
    return app.exec();
}
