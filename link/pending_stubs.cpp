// TEMPORARY: placeholders so the program links while this subsystem is written. Delete this file when its handlers exist.
#include "app/mainwindow.h"
void MainWindow::writeComData(const QString &) {}
std::optional<QList<int>> MainWindow::ReadServos() { return std::nullopt; }
void MainWindow::handleTimer() {}
void MainWindow::showSerialPort() {}
void MainWindow::serialComboBoxChange(int) {}
void MainWindow::connectStatusImgShow(bool) {}
void MainWindow::handleDisconnect() {}
