#pragma once
// One printed box of a pedigree chart.

#include <string>
#include <vector>

namespace zelvori::pedigree {

struct PedCell {
    int gen = 0;                     // generation, which is the column
    int span = 1;                    // leaf rows the box covers, at least 1
    std::vector<std::string> lines;  // the first one is the box's main line
    int row = 0;                     // the first leaf row the box covers, 0 at the top
};

}  // namespace zelvori::pedigree
