// The table of options is the one description of them: the manual page
// and the shipped settings file name exactly the table's options, with its
// value words and its defaults. A difference either way fails.
#include "web/options/option_table.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "web/options/settings_file.h"
#include "web_test_support.h"

namespace quendar::web {
namespace {

// Turns each "\-" of the page's source into a plain hyphen, so "\-\-port" becomes "--port".
// Erasing the backslash leaves the hyphen at the same index, so the next search from there goes
// past it and the loop ends.
std::string unescaped(std::string text) {
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
    return text;
}

// One option of the manual page: its value word and its paragraph.
struct ManualEntry {
    std::string value;
    std::string text;
};

// The options of the OPTIONS section: each ".TP" followed by the option's line.
std::map<std::string, ManualEntry> manualOptions(const std::string& page) {
    std::map<std::string, ManualEntry> entries;
    std::istringstream lines(page);
    std::string line;
    bool inOptions = false;
    // Set by ".TP" and cleared by the next ordinary line, so a bold line that mentions an option
    // inside a paragraph starts no new entry.
    bool header = false;
    ManualEntry* current = nullptr;
    // Group 1 is the name after the first "--", group 2 the rest of the line. A short form before
    // it is skipped: in '.BR -p ", " --port " " PORT' the name is "port".
    const std::regex optionLine(R"(^\.B[IR]? .*?--([a-z][a-z0-9-]*)(.*)$)");
    while (std::getline(lines, line)) {
        line = unescaped(line);
        if (line.starts_with(".SH")) {
            inOptions = line == ".SH OPTIONS";
            current = nullptr;
            continue;
        }
        if (!inOptions) continue;
        if (line.starts_with(".TP")) {
            header = true;
            current = nullptr;
            continue;
        }
        // A subheading ends the paragraph before it, so that its title is not added to that
        // option's text.
        if (line.starts_with(".SS")) {
            current = nullptr;
            continue;
        }
        std::smatch match;
        if (header && std::regex_match(line, match, optionLine)) {
            std::string value;
            // Quotes and blanks belong to the macro's arguments, not to the value word: a rest of
            // ' " " PORT' gives "PORT". An option without a value gives the empty string.
            for (char c : match[2].str())
                if (c != '"' && c != ' ') value += c;
            // A std::map leaves its elements where they are when others are inserted, so this
            // pointer stays good while the paragraph's lines are gathered.
            current = &entries[match[1].str()];
            current->value = value;
        } else if (current) {
            current->text += line + " ";
        }
        header = false;
    }
    return entries;
}

TEST(OptionTableTest, TheManualPageNamesEveryOptionWithItsValueAndDefault) {
    const auto manual = manualOptions(fileText(QUENDAR_SOURCE_ROOT "/man/quendar-web.1"));
    std::set<std::string> table;
    for (const OptionRow& row : optionTable()) {
        table.insert(std::string(row.name));
        const auto entry = manual.find(std::string(row.name));
        if (entry == manual.end()) {
            ADD_FAILURE() << "quendar-web(1) lacks --" << row.name;
            continue;
        }
        EXPECT_EQ(entry->second.value, row.value) << "--" << row.name;
        std::smatch said;
        // The paragraph's lines were joined with blanks, so a default broken across two lines is
        // still found. The value must run up to the bracket without a blank: "(default 8080)"
        // gives "8080".
        const bool saysDefault = std::regex_search(entry->second.text, said, std::regex(R"(\(default ([^) ]+)\))"));
        if (!row.fallback.empty()) {
            // Without a match there is no group to compare, so the test stops here instead of
            // going on to the next row.
            ASSERT_TRUE(saysDefault) << "--" << row.name << ": " << entry->second.text;
            EXPECT_EQ(said[1].str(), row.fallback) << "--" << row.name;
        } else {
            EXPECT_FALSE(saysDefault) << "--" << row.name << " has no default in the table: " << said[0];
        }
    }
    // The other direction: an option left in the manual after it was taken out of the table.
    for (const auto& [name, entry] : manual) EXPECT_TRUE(table.count(name)) << "--" << name << " is not in the table";
}

TEST(OptionTableTest, TheShippedSettingsFileHoldsEveryOptionOfTheFileOnce) {
    const std::string path = QUENDAR_SOURCE_ROOT "/debian/conf/quendar-web.conf";
    EXPECT_EQ(readSettingsFile(path).error, "");
    std::istringstream lines(fileText(path));
    std::string line;
    std::map<std::string, int> seen;
    // The "#" must touch the name for a line to count as a setting commented out. Prose that
    // starts with "# " does not match and is passed over.
    const std::regex setting(R"(^(#?)([a-z][a-z0-9-]*) = (.*)$)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, setting)) continue;
        const std::string name = match[2].str();
        // Counted before the lookup, so a name given both commented out and in force counts as two
        // and fails below.
        ++seen[name];
        const OptionRow* row = findOption(name);
        if (!row || !row->inFile) {
            ADD_FAILURE() << name << " is no option of the file";
            continue;
        }
        // The lines commented out give the defaults.
        if (match[1].length() == 1 && !row->fallback.empty()) {
            EXPECT_EQ(match[3].str(), row->fallback) << name;
        }
    }
    for (const OptionRow& row : optionTable()) {
        // An option that is not for the file must be absent from it, not merely optional.
        const std::size_t expected = row.inFile ? 1 : 0;
        EXPECT_EQ(seen.count(std::string(row.name)) ? seen[std::string(row.name)] : 0, static_cast<int>(expected))
            << row.name;
    }
}

}  // namespace
}  // namespace quendar::web
