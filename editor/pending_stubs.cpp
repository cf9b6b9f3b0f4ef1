// TEMPORARY: placeholders so the program links while this subsystem is written. Delete this file when its handlers exist.
#include "app/mainwindow.h"
// Gives a null text, for which isEmpty() holds.
QString MainWindow::generateActionsJson() const { return {}; }
// Reports failure for every input and leaves the error text untouched, so a caller that shows the
// reason sees whatever it put there beforehand.
bool MainWindow::openActionFileUpdate(const QString &, bool, QString *) { return false; }
// The bodies from here on are empty: no frame is stored, no row selected, no slider moved and no
// dialog opened.
void MainWindow::appendFrame(const std::array<int, ActionInfo::servoCount> &) {}
void MainWindow::addAction() {}
void MainWindow::insertAction() {}
void MainWindow::updateAction() {}
void MainWindow::deleteAction() {}
void MainWindow::deleteAllAction() {}
void MainWindow::moveUpAction() {}
void MainWindow::moveDownAction() {}
void MainWindow::actionSelect(QTableWidgetItem *) {}
void MainWindow::tableCellChanged(int, int) {}
void MainWindow::tableChanged(int, int) {}
void MainWindow::setSelectCurrentRow(int) {}
void MainWindow::updateIndexs() {}
void MainWindow::updateTotalDuration() {}
void MainWindow::updateActionArgs(int) {}
void MainWindow::updateTableByActions() {}
void MainWindow::updateSlidersByValue(int) {}
void MainWindow::openFileClick() {}
void MainWindow::integFileClick() {}
void MainWindow::saveFileClick() {}
