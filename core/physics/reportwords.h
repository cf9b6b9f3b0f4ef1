#pragma once

#include <QString>

#include "core/physics/walksimulation.h"

// The report of a simulated group in words, in a language of the tables ("en", "cn").
namespace Physics {

// "walks 12.3 cm forward and turns 4° left in 4.0 s; stays up", or where and why it falls.
QString reportWords(const Report &report, const QString &language);
// One line per frame: the feet on the ground, the margin and any servo that cannot keep up.
QString frameWords(const Report &report, int row, const QString &language);

} // namespace Physics
