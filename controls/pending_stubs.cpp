// TEMPORARY: placeholders so the program links while this subsystem is written. Delete this file when its handlers exist.
#include "app/mainwindow.h"
void MainWindow::sliderServoValuechange(const QString &) {}
void MainWindow::resetServos() {}
void MainWindow::sliderDevValuechange(const QString &) {}
void MainWindow::set_angleoffset(int) {}
void MainWindow::read_change_ui(const QString &, const QList<int> &) {}
void MainWindow::doubleSpinBoxValuechange(const QString &) {}
void MainWindow::modeChanged(int) {}
