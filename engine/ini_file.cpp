#include "ini_file.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace korvex {

namespace {

std::string Trim(const std::string& s) {
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
    auto begin = std::find_if_not(s.begin(), s.end(), blank);
    auto end = std::find_if_not(s.rbegin(), std::string::const_reverse_iterator(begin), blank).base();
    return std::string(begin, end);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> IniValue(const std::string& content, const std::string& section,
                                    const std::string& key) {
    std::istringstream lines(content);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            inSection = close != std::string::npos && SameName(Trim(trimmed.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        if (SameName(Trim(trimmed.substr(0, equals)), key)) return Trim(trimmed.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace korvex
