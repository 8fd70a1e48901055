// orv_bench_table PLATFORM=FIGURES... : prints the figures that orv_bench saved on each platform
// (ORV_BENCH_FIGURES) side by side, one column pair per platform, in the order given.

#include <stdio.h>

#include <string>
#include <vector>

#include "FigureRows.h"

int main(int argc, char** argv) {
    std::vector<orvbench::FigureColumn> columns;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) {
            fprintf(stderr, "usage: %s PLATFORM=FIGURES...\n", argv[0]);
            return 2;
        }
        orvbench::FigureColumn column{argument.substr(0, equals), {}};
        if (!orvbench::loadRows(argument.substr(equals + 1), &column.rows)) return 1;
        columns.push_back(std::move(column));
    }
    if (columns.empty()) {
        fprintf(stderr, "usage: %s PLATFORM=FIGURES...\n", argv[0]);
        return 2;
    }
    orvbench::printColumns(stdout, columns);
    return 0;
}
