/*
 * The rows of the table of figures as text, apart from the benchmarks that measured them: saved
 * to a file by one run, read back, and printed for one platform or side by side for several.
 */
#ifndef ORV_BENCH_FIGUREROWS_H
#define ORV_BENCH_FIGUREROWS_H

#include <stdio.h>

#include <string>
#include <vector>

namespace orvbench {

/** One figure beside its same-run baseline; every field is already text. */
struct FigureRow {
    std::string figure;
    std::string value;
    std::string baseline;       // what the figure is compared with, "-" for none
    std::string baselineValue;  // "-" for none
    std::string ratio;          // figure / baseline, "-" for none
    std::string target;         // "-" for none
    std::string verdict;        // "met", "NOT MET", "not measured", or "-" without a target
};

/** The rows of one platform's run, under the name its column is headed with. */
struct FigureColumn {
    std::string platform;
    std::vector<FigureRow> rows;
};

/** Writes @p rows one a line, fields separated by tabs; returns false when it cannot. */
bool saveRows(const std::string& path, const std::vector<FigureRow>& rows);

/** Reads what saveRows() wrote; returns false (and prints why) when it cannot. */
bool loadRows(const std::string& path, std::vector<FigureRow>* rows);

/** One platform's table: | Figure | Value | Baseline | Baseline value | Ratio | Target | Verdict |.
 */
void printRows(FILE* out, const std::vector<FigureRow>& rows);

/**
 * The platforms side by side, a row per figure (in the first column's order) and for each
 * platform its value beside its baseline's, and its ratio with the verdict.
 */
void printColumns(FILE* out, const std::vector<FigureColumn>& columns);

}  // namespace orvbench

#endif  // ORV_BENCH_FIGUREROWS_H
