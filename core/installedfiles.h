#pragma once

#include <QString>
#include <QStringList>

// Where the programs find the files they ship (the language tables, the simulator): one rule
// for every program and every file. It looks beside the binary (a folder unpacked as it is),
// then in the installation's data folder (bin/../share/strider). A build tree, which holds
// neither, is each caller's own fallback (the source folder, or the working folder).
namespace InstalledFiles {

// The places to look, in order, for a program in applicationDir.
QStringList bases(const QString &applicationDir);
// The first base that holds one of relatives (paths within a base); empty when none does.
QString baseHolding(const QString &applicationDir, const QStringList &relatives);
// The file itself: relative in the first base that holds it; empty when none does.
QString find(const QString &applicationDir, const QString &relative);

} // namespace InstalledFiles
