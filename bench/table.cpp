/*
 * Gathers rows in one process-wide list and prints them as a Markdown table on standard output,
 * under a line that describes the machine. Callers hand in finished text, which the unit
 * formatters here can make, so printing only lays it out. Rows come out in the order they were
 * added, and printing leaves the list as it was.
 */
#include "bench/table.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace korvex::bench {

namespace {

std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

std::string Format(const char* format, double value, const char* unit) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    // The unit is joined after snprintf, so the 64-byte limit can cut only the number, not a
    // multi-byte sign such as × halfway.
    return std::string(buffer) + unit;
}

std::string FirstLineWith(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "?";
}

std::string Machine() {
    utsname system{};
    uname(&system);
    std::ifstream debian("/etc/debian_version");
    std::string debianVersion = "?";
    std::getline(debian, debianVersion);
    // The leading 0 gives stol a digit even when the file or key is missing: "?" becomes "0?" and
    // reads as 0. A value such as "16384000 kB" is read up to the space and shows below as 16 GiB.
    const long memoryKiB = std::stol("0" + FirstLineWith("/proc/meminfo", "MemTotal").substr(0, 12));
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    return std::string(date) + ", " + FirstLineWith("/proc/cpuinfo", "model name") + ", " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " +
           Format("%.0f", static_cast<double>(memoryKiB) / (1024 * 1024), " GiB") + ", Debian " + debianVersion +
           ", Linux " + system.release + ", g++ " + __VERSION__;
}

}  // namespace

void AddRow(Row row) { Rows().push_back(std::move(row)); }

void PrintTable() {
    std::cout << "\nMachine: " << Machine() << "\n\n";
    std::cout << "| Measure | Korvex | Baseline in the same run | Ratio | Goal |\n";
    std::cout << "|---|---|---|---|---|\n";
    for (const Row& row : Rows()) {
        // Without a goal the last cell is a dash, whatever met says.
        std::cout << "| " << row.measure << " | " << row.korvex << " | " << row.baseline << " | "
                  << (row.ratio ? Times(*row.ratio) : "—") << " | "
                  << (row.goal.empty() ? "—" : row.goal + (row.met ? " (met)" : " (**not met**)")) << " |\n";
    }
    std::cout << std::flush;
}

std::string Seconds(double seconds) {
    if (seconds >= 1) return Format("%.2f", seconds, " s");
    if (seconds >= 1e-3) return Format("%.1f", seconds * 1e3, " ms");
    return Format("%.1f", seconds * 1e6, " µs");
}

std::string Throughput(double bytesPerSecond) {
    if (bytesPerSecond >= 1e9) return Format("%.2f", bytesPerSecond / 1e9, " GB/s");
    return Format("%.0f", bytesPerSecond / 1e6, " MB/s");
}

// Takes KiB and divides by 1024, so 39526 gives 38.6 MiB; Megabytes below takes bytes and divides
// by a million.
std::string Mebibytes(double kibibytes) { return Format("%.1f", kibibytes / 1024, " MiB"); }

std::string Times(double ratio) { return Format("%.2f", ratio, "×"); }

std::string Grouped(long count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six
        // left and one with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string Megabytes(double bytes) { return Format("%.1f", bytes / 1e6, " MB"); }

}  // namespace korvex::bench
