#pragma once
// The Unicode data files of Debian's unicode-data, read line by line for the
// tests: the general category and East Asian width of every code point, and
// the canonical decompositions. Empty when the files are not installed.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zet::testing {

inline const std::string unicode_data_dir = "/usr/share/unicode/";
inline constexpr char32_t unicode_code_points = 0x110000;

// The fields of each line of a data file, comments taken off.
inline std::vector<std::vector<std::string>> unicode_data_lines(const std::string& name) {
    std::ifstream file(unicode_data_dir + name);
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(file, line);) {
        line = line.substr(0, line.find('#'));
        if (line.find(';') == std::string::npos) continue;
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, ';');) {
            while (!field.empty() && field.back() == ' ') field.pop_back();
            while (!field.empty() && field.front() == ' ') field.erase(0, 1);
            fields.push_back(field);
        }
        lines.push_back(fields);
    }
    return lines;
}

inline char32_t unicode_hex(const std::string& text) {
    return static_cast<char32_t>(std::stoul(text, nullptr, 16));
}

inline bool have_unicode_data() {
    return std::ifstream(unicode_data_dir + "UnicodeData.txt").good() &&
           std::ifstream(unicode_data_dir + "EastAsianWidth.txt").good();
}

struct UnicodeData {
    std::vector<std::string> category;  // "Cn" where UnicodeData.txt has nothing
    std::vector<bool> wide;             // East Asian width W or F
    std::map<char32_t, char32_t> first_of_decomposition;  // canonical, one step
};

// Read once: the files hold some 35,000 lines.
inline const UnicodeData& unicode_data() {
    static const UnicodeData data = [] {
        UnicodeData d;
        d.category.assign(unicode_code_points, "Cn");
        char32_t range_start = 0;
        for (const auto& fields : unicode_data_lines("UnicodeData.txt")) {
            char32_t code = unicode_hex(fields[0]);
            if (fields[1].find(", First>") != std::string::npos) {
                range_start = code;
                continue;
            }
            char32_t from = fields[1].find(", Last>") != std::string::npos ? range_start : code;
            for (char32_t c = from; c <= code; ++c) d.category[c] = fields[2];
            if (!fields[5].empty() && fields[5][0] != '<')
                d.first_of_decomposition[code] = unicode_hex(fields[5]);
        }
        // Unlisted code points in these ranges are W, as the file's head says.
        d.wide.assign(unicode_code_points, false);
        auto set_wide = [&](char32_t first, char32_t last, bool value) {
            for (char32_t c = first; c <= last; ++c) d.wide[c] = value;
        };
        set_wide(0x3400, 0x4dbf, true);
        set_wide(0x4e00, 0x9fff, true);
        set_wide(0xf900, 0xfaff, true);
        set_wide(0x20000, 0x2fffd, true);
        set_wide(0x30000, 0x3fffd, true);
        for (const auto& fields : unicode_data_lines("EastAsianWidth.txt")) {
            auto dots = fields[0].find("..");
            char32_t first = unicode_hex(fields[0].substr(0, dots));
            char32_t last = dots == std::string::npos ? first : unicode_hex(fields[0].substr(dots + 2));
            set_wide(first, last, fields[1] == "W" || fields[1] == "F");
        }
        return d;
    }();
    return data;
}

inline bool is_mark_in_data(char32_t c) {
    const std::string& category = unicode_data().category[c];
    return category == "Mn" || category == "Me";
}

// Columns on screen: marks and format characters none, wide ones two.
inline unsigned columns_in_data(char32_t c) {
    if (is_mark_in_data(c) || unicode_data().category[c] == "Cf") return 0;
    return unicode_data().wide[c] ? 2 : 1;
}

}  // namespace zet::testing
