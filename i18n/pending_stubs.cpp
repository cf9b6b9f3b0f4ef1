// TEMPORARY: placeholders so the program links while this subsystem is written. Delete this file when its handlers exist.
#include "app/mainwindow.h"
#include "i18n/core/languageTool.h"
QString MainWindow::message(const QString &, const QString &) const { return {}; }
void MainWindow::lanComboBoxChange(int) {}
void MainWindow::changeLanguage() {}
