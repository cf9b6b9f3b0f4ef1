// TEMPORARY: placeholders so the program links while this subsystem is written. Delete this file when its handlers exist.
#include "app/mainwindow.h"
void MainWindow::handleTaskThread() { while (taskQueue.take()) {} }
void MainWindow::readAction() {}
void MainWindow::readDeviation() {}
void MainWindow::downloadDeviation() {}
void MainWindow::downloadClick() {}
void MainWindow::eraseSingle() {}
void MainWindow::eraseAll() {}
void MainWindow::runAction() {}
void MainWindow::stopRunAction() {}
void MainWindow::runOnlineClick() {}
void MainWindow::handleRunonlineOver() {}
void MainWindow::runonlineSetIndex(int) {}
void MainWindow::downloadStatusShow(bool) {}
void MainWindow::read_offset_state_Show(bool) {}
void MainWindow::download_offset_state_Show(bool) {}
