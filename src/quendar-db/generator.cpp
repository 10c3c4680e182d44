// The generator of made-up databases. Random numbers come from mt19937,
// whose sequence the language fixes, and are mapped to ranges by plain
// remainders (the library's distributions differ between implementations),
// so a seed gives the same database everywhere.
#include "quendar-db/generator.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>

#include "results/references_page.h"
#include "search/catalogue.h"
#include "results/text_fill.h"

namespace quendar::db {

namespace {

// The one source of chance for a whole run. The functions below take it by reference, so each draw
// moves the sequence on for what follows: a draw added, dropped or moved changes the rest of the
// database for the same seed.
struct Random {
    std::mt19937 engine;
    explicit Random(std::uint32_t seed) : engine(seed) {}
    // 0 to n - 1.
    int below(int n) { return static_cast<int>(engine() % static_cast<std::uint32_t>(n)); }
    // Uses one draw whatever the outcome. The draw is 0 to 99, so 25 percent is true for the
    // values 0 to 24.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }
};

// The order matters: findingDescriptors takes the index plus 1 as the descriptor, so mathematics,
// at index 1, is 2.
const std::array<const char*, 5> subjects = {"reading", "mathematics", "science", "writing", "social studies"};
// Here the descriptor is the index plus 14, so 14 to 17.
const std::array<const char*, 4> ages = {"nine-year-olds", "thirteen-year-olds", "seventeen-year-olds", "young adults"};
// Paired by index with groupDescriptors below: males, at index 16, has 35, and the last entry has
// 18. The two lists must change together.
const std::array<const char*, 20> groups = {"students in the Southeast",
                                            "students in the Northeast",
                                            "students in the Central region",
                                            "students in the West",
                                            "students in disadvantaged communities",
                                            "students in advantaged communities",
                                            "students in urban areas",
                                            "students in rural areas",
                                            "students whose parents did not finish high school",
                                            "students whose parents finished high school",
                                            "students whose parents went beyond high school",
                                            "White students",
                                            "Black students",
                                            "students of other racial groups",
                                            "students in the lowest quartile",
                                            "students in the highest quartile",
                                            "males",
                                            "females",
                                            "students who speak another language at home",
                                            "students as a whole"};
// The descriptor each group above stands for (18: overall results).
const std::array<int, 20> groupDescriptors = {19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                              29, 30, 31, 32, 33, 34, 35, 36, 37, 18};
const std::array<const char*, 8> verbs = {"scored",    "performed",        "answered",         "did",
                                          "responded", "rated themselves", "reported results", "improved"};
const std::array<const char*, 8> amounts = {"2 points above",      "3 percentage points below",
                                            "about the same as",   "5 points higher than",
                                            "slightly lower than", "well above",
                                            "4 points below",      "close to"};
const std::array<const char*, 10> topics = {
    "on items that asked for inferences", "on computation with whole numbers", "on questions about energy",
    "on persuasive writing tasks",        "on map and chart reading",          "on literal comprehension",
    "on measurement and geometry",        "on questions about living things",  "on letters and reports",
    "on the structure of government"};
const std::array<const char*, 6> tails = {
    "The difference was largest among the oldest group.",  "Attitudes toward the subject were mostly positive.",
    "Most of the change took place in the latest period.", "Results for the earlier assessment were similar.",
    "Time spent on homework was related to the results.",  "The gap narrowed between the two assessments."};

// One sentence naming the subject, age group and group, and a second one
// when it fits, within 246 characters.
std::string findingText(Random& r, int subject, int age, int group) {
    // One draw a statement: the order of evaluation inside one expression is
    // not fixed, and the sequence of draws must be.
    const std::string verb = r.pick(verbs);
    const std::string amount = r.pick(amounts);
    const std::string topic = r.pick(topics);
    // The first year is 1970 to 1975 and the second 1977 to 1982, so the period runs forward and
    // spans at least two years.
    const int from = 1970 + r.below(6);
    const int to = 1977 + r.below(6);
    // The length of this first sentence is not tested. The longest that the lists above can form
    // has 219 characters, so a longer phrase there must be weighed against the limit.
    std::string text = "In " + std::string(subjects[static_cast<std::size_t>(subject)]) + ", " +
                       ages[static_cast<std::size_t>(age)] + " who were " + groups[static_cast<std::size_t>(group)] +
                       " " + verb + " " + amount + " the national average " + topic + " between " +
                       std::to_string(from) + " and " + std::to_string(to) + ".";
    // Up to two tails are tried. Each is drawn before its length is tested, so the number of draws
    // does not depend on the room left.
    for (int extra = r.below(3); extra > 0; --extra) {
        const std::string more = r.pick(tails);
        // The 1 is the joining blank. At 180 characters a tail of 50 gives 231 and fits; one of 45
        // after it would give 277 and is left out.
        if (text.size() + 1 + more.size() <= static_cast<std::size_t>(textWidth)) text += " " + more;
    }
    return text;
}

// Descriptors that agree with the text, plus a few random kinds of data.
std::vector<int> findingDescriptors(Random& r, int subject, int age, int group) {
    // The set drops repeats and keeps the ids ascending. These three and the next two come from
    // separate ranges, so a finding has at least five ids, and at most eight with the three left
    // to chance.
    std::set<int> ids = {subject + 1, 14 + age, groupDescriptors[static_cast<std::size_t>(group)]};
    ids.insert(r.chance(50) ? 6 : 7);
    ids.insert(8 + r.below(3));
    if (r.chance(40)) ids.insert(11 + r.below(3));
    // The range 19 to 37 takes in the group descriptors, so this may draw the finding's own again,
    // which adds nothing.
    if (r.chance(25)) ids.insert(19 + r.below(19));
    if (r.chance(15)) ids.insert(8 + r.below(3));
    return {ids.begin(), ids.end()};
}

// One reference for each letter slot, in slot order, so that the slot is also the index in the
// result.
std::vector<SourceReference> references(Random& r) {
    const std::array<const char*, 5> areas = {"Reading", "Mathematics", "Science", "Writing", "Social Studies"};
    const std::array<const char*, 4> kinds = {"Results", "Selected Results", "Changes in Achievement",
                                              "Technical Report"};
    std::vector<SourceReference> out;
    for (int slot = 0; slot < referenceLetters; ++slot) {
        const int year = 1970 + r.below(14);
        const std::string area = r.pick(areas);
        const int series = 10 + r.below(90);
        const std::string kind = r.pick(kinds);
        // No draw is made in here: the values are fixed above, and the year is the same in the
        // field and in the citation. Slot 0 with Science and 42 gives the report number 1-Sc-42.
        out.push_back({referenceLetterAt(slot), year,
                       "Tolvane Survey Report " + std::to_string(slot + 1) + "-" + area.substr(0, 2) + "-" +
                           std::to_string(series) + ": " + area + " " + kind + ", Tolvane Survey Office, " +
                           std::to_string(year) + ".",
                       0});
    }
    return out;
}

// A page of `lines` shown lines after its title line.
PageLines page(Random& r, const std::string& name, int lines) {
    PageLines out = {"Generated page " + name + " (not shown)", "GENERATED PAGE " + name, ""};
    // The size less 1 leaves out the title line, while the heading and the blank line count as
    // shown. For 10 lines the loop starts at 2 and adds 8.
    for (int i = 0; static_cast<int>(out.size()) - 1 < lines; ++i) {
        // With the present tails and page sizes the longest line has 60 characters, so the cut to
        // 76 below takes nothing off.
        std::string line = "Line " + std::to_string(i + 1) + ": " + r.pick(tails);
        out.push_back(line.substr(0, 76));
    }
    return out;
}

}  // namespace

// Findings first, then references and pages, all from the one sequence.
DatabaseSource generateSource(std::uint32_t seed, int count) {
    Random r(seed);
    DatabaseSource source;
    // Zero or a negative count becomes 1 and one too large becomes maxFindings, without an error.
    count = std::clamp(count, 1, maxFindings);
    // Drawn before the findings, since each of them takes its letter from this list.
    const std::vector<SourceReference> refs = references(r);
    for (int i = 1; i <= count; ++i) {
        // The three indexes are drawn once and given to both functions below, so that descriptors
        // and text speak of the same subject, age and group.
        const int subject = r.below(static_cast<int>(subjects.size()));
        const int age = r.below(static_cast<int>(ages.size()));
        const int group = r.below(static_cast<int>(groups.size()));
        SourceFinding f;
        char id[8];
        std::snprintf(id, sizeof id, "%04d", i);
        f.id = id;
        f.referenceLetter = refs[static_cast<std::size_t>(r.below(referenceLetters))].letter;
        // About one finding in ten has no page, and then the draw for the page number is not made
        // either.
        f.page = r.chance(10) ? "" : std::to_string(1 + r.below(240));
        // Descriptors come before the text, and both draw from r, so swapping the two lines would
        // change the findings of a seed.
        f.descriptors = findingDescriptors(r, subject, age, group);
        f.text = findingText(r, subject, age, group);
        source.findings.push_back(std::move(f));
    }
    source.references = refs;
    // The pages draw in the order of pageNames, 10 to 59 shown lines each, so that order is part
    // of what a seed gives. HG is passed over without a draw.
    for (const std::string& name : pageNames())
        if (name != "HG") source.pages[name] = page(r, name, 10 + r.below(50));
    source.pages["HG"] = makeReferencesPage(source.references);
    source.referencesPageMade = true;
    return source;
}

}  // namespace quendar::db
