// The one table the benchmarks print: each figure beside its baseline,
// both measured in the same run, with their ratio and the goal.
#pragma once

#include <optional>
#include <string>

namespace korvex::bench {

struct Row {
    std::string measure;
    std::string korvex;    // the figure, with its unit
    std::string baseline;  // what it is compared with, and its figure
    std::optional<double> ratio;
    std::string goal;  // "" when there is none
    bool met = true;   // whether the goal holds
};

void AddRow(Row row);
// A markdown table of every row added, headed by the machine it ran on.
void PrintTable();

// "12.3 ms", "1.02 s", "450 MB/s", "38.6 MiB", "1.03×".
std::string Seconds(double seconds);
std::string Throughput(double bytesPerSecond);
std::string Mebibytes(double kibibytes);
std::string Times(double ratio);
// "100,000": the digits in groups of three.
std::string Grouped(long count);
// "23.2 MB".
std::string Megabytes(double bytes);

}  // namespace korvex::bench
