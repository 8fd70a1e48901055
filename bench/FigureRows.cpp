// The table of figures as text: saved, read back and printed.

#include "FigureRows.h"

#include <fstream>
#include <sstream>

namespace orvbench {

namespace {

// Turns rows of figures into tab-separated lines and back, and prints them as Markdown tables.
// Saving and loading share one layout, the fields in the order FigureRow declares them, so a new
// field must be added to both and to this count. Fields are written without escaping and must hold
// no tab or line break. The side-by-side table joins the runs by figure name, with the first run
// deciding which figures appear.
constexpr int kFieldCount = 7;

// An empty field between tabs is kept, but one after the last tab is not: "a\t\tb" gives three
// fields, "a\t" only one. A row therefore needs a non-empty verdict, "-" included, to load again.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// The result points into rows and holds only while that vector is unchanged; of duplicate names
// the first is found.
const FigureRow* findRow(const std::vector<FigureRow>& rows, const std::string& figure) {
    for (const FigureRow& row : rows) {
        if (row.figure == figure) return &row;
    }
    return nullptr;
}

}  // namespace

bool saveRows(const std::string& path, const std::vector<FigureRow>& rows) {
    std::ofstream out(path, std::ios::trunc);
    for (const FigureRow& row : rows) {
        out << row.figure << '\t' << row.value << '\t' << row.baseline << '\t' << row.baselineValue
            << '\t' << row.ratio << '\t' << row.target << '\t' << row.verdict << '\n';
    }
    // Closing flushes the buffered text, so a write that fails this late still shows in the stream
    // state tested next.
    out.close();
    return static_cast<bool>(out);
}

// Rows are appended to what the vector holds, and those read before a malformed line stay in it on
// failure. An empty file loads as no rows.
bool loadRows(const std::string& path, std::vector<FigureRow>* rows) {
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "orv_bench: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != kFieldCount) {
            fprintf(stderr, "orv_bench: %s: not a row of figures: %s\n", path.c_str(),
                    line.c_str());
            return false;
        }
        rows->push_back(
                {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
    }
    return true;
}

void printRows(FILE* out, const std::vector<FigureRow>& rows) {
    fprintf(out, "| Figure | Value | Baseline | Baseline value | Ratio | Target | Verdict |\n");
    fprintf(out, "|---|---|---|---|---|---|---|\n");
    for (const FigureRow& row : rows) {
        fprintf(out, "| %s | %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(),
                row.value.c_str(), row.baseline.c_str(), row.baselineValue.c_str(),
                row.ratio.c_str(), row.target.c_str(), row.verdict.c_str());
    }
}

void printColumns(FILE* out, const std::vector<FigureColumn>& columns) {
    if (columns.empty()) return;
    fprintf(out, "| Figure | Baseline | Target |");
    for (const FigureColumn& column : columns) {
        fprintf(out, " %s: value / baseline | ratio |", column.platform.c_str());
    }
    fprintf(out, "\n|---|---|---|");
    for (size_t i = 0; i < columns.size(); ++i) fprintf(out, "---|---|");
    fprintf(out, "\n");
    for (const FigureRow& first : columns.front().rows) {
        fprintf(out, "| %s | %s | %s |", first.figure.c_str(), first.baseline.c_str(),
                first.target.c_str());
        for (const FigureColumn& column : columns) {
            const FigureRow* row = findRow(column.rows, first.figure);
            if (row == nullptr) {
                // Two cells, as in the heading, keep later platforms in their own columns.
                fprintf(out, " not measured | - |");
                continue;
            }
            std::string value = row->value;
            if (row->baselineValue != "-") value += " / " + row->baselineValue;
            std::string ratio = row->ratio;
            // Ratio "1.05" with "met" prints "1.05 met"; without a ratio the verdict stands alone,
            // and without a verdict the ratio does.
            if (row->verdict != "-")
                ratio = ratio == "-" ? row->verdict : ratio + " " + row->verdict;
            fprintf(out, " %s | %s |", value.c_str(), ratio.c_str());
        }
        fprintf(out, "\n");
    }
}

}  // namespace orvbench
