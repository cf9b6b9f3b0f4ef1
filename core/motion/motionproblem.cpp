/*
 * Checks a row selection against the size of a group and brings it into ascending order.
 */
#include "core/motion/motionproblem.h"

#include <algorithm>

namespace Motion {

std::optional<MotionProblem> checkRows(const QList<int> &rows, int frameCount)
{
    for (const int row : rows) {
        // Reports the first bad row in selection order, not the lowest; an empty selection passes.
        if (row < 0 || row >= frameCount) {
            MotionProblem problem;
            problem.kind = MotionProblem::Kind::RowOutOfRange;
            problem.parameter = Parameter::Rows;
            problem.row = row;
            problem.frameCount = frameCount;
            return problem;
        }
    }
    return std::nullopt;
}

QList<int> sortedRows(const QList<int> &rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // std::unique drops only adjacent duplicates, hence the sort first: 4, 1, 4 becomes 1, 4.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

} // namespace Motion
