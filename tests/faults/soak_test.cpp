// A long run of seeded random keys over every menu and screen of the whole
// program, on the headless terminal and the fake clock. Before every key the
// program takes, the run checks what must always hold: the cursor on the
// screen, a selection of 0 to 20 distinct signed ids, a result count within
// the database, and no file open while a menu waits for its answer.
// QUENDAR_SOAK_SEED and QUENDAR_SOAK_KEYS change the seed and the length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fault_helpers.h"
#include "search/catalogue.h"

namespace quendar::testing {
namespace {

// A database big enough for results above the 300 kept, several printed
// pages and screens of findings, and pages that pause.
FixtureDatabase soakDatabase(std::mt19937& rng) {
    FixtureDatabase db = sampleFixture();
    db.findings.clear();
    for (int n = 1; n <= 400; ++n) {
        FixtureFinding f;
        f.id = std::to_string(1000 + n);
        f.ref = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd#"[n % 31];  // "#" has no year
        f.page = std::to_string(n % 97);
        for (int d = 1; d <= maxDescriptors; ++d)
            if (rng() % 4 == 0 || (d == 2 && n % 3 != 0)) f.descriptors.push_back(d);
        const std::size_t words = 3 + rng() % 40;
        for (std::size_t w = 0; w < words; ++w) f.text += (w ? " " : "") + std::string(1 + rng() % 9, 'a' + w % 26);
        f.text.resize(std::min<std::size_t>(f.text.size(), 246));
        db.findings.push_back(f);
    }
    for (auto& [name, bytes] : db.pages) {
        std::vector<std::string> lines = {"title of " + name};
        for (int i = 1; i <= 45; ++i) lines.push_back(name + " line " + std::to_string(i));
        bytes = pageFile(lines);
    }
    return db;
}

// The random keys: mostly whole answers the screens understand, so that
// every screen is reached, with stray keys and edits among them. Code 3
// (Ctrl-C) is never typed: it would end the run.
struct KeyMaker {
    explicit KeyMaker(unsigned seed) : rng(seed) {}

    // The keys of one answer; at the question for descriptor terms mostly terms.
    std::vector<Key> nextAnswer(bool askedForTerms) {
        std::vector<Key> keys;
        const unsigned kind = askedForTerms && rng() % 4 != 0 ? 60 : rng() % 100;
        if (kind < 40) {
            const std::string letters = "ISQABCDEFGHIJLRYNSQLLADSR";
            char c = letters[rng() % letters.size()];
            if (rng() % 3 == 0) c = static_cast<char>(c + 32);
            typeText(keys, std::string(1, c));
        } else if (kind < 55) {
            // Empty answers: continue at pauses, a bell at menus.
        } else if (kind < 75) {
            typeText(keys, termList());
        } else if (kind < 82) {
            const std::string digits = "0123456789,,,- ";
            for (unsigned i = 0, n = 1 + rng() % 8; i < n; ++i)
                typeText(keys, std::string(1, digits[rng() % digits.size()]));
        } else if (kind < 95) {
            for (unsigned i = 0, n = 1 + rng() % 6; i < n; ++i) keys.push_back(strayKey());
        } else if (kind < 99) {
            typeText(keys, termList());
            for (unsigned i = 0, n = 1 + rng() % 5; i < n; ++i) keys.push_back(editKey());
        } else {
            // Up to and past the 255 characters of an entry.
            typeText(keys, std::string(250 + rng() % 10, 'z'));
        }
        keys.push_back(charKey(13));
        return keys;
    }

    // The characters of `text` as keys.
    void typeText(std::vector<Key>& keys, const std::string& text) {
        for (char c : text) keys.push_back(charKey(static_cast<std::uint8_t>(c)));
    }

    // One to four descriptor terms: names, abbreviations, numbers, some
    // excluded, some unknown, in any case. Now and then a line of 15 to 25
    // valid terms instead, so that the selection fills up.
    std::string termList() {
        static const DescriptorCatalogue catalogue = [] {
            DescriptorCatalogue c;
            buildCatalogue(c, maxDescriptors);
            return c;
        }();
        std::string line;
        const bool fill = rng() % 8 == 0;
        const unsigned n = fill ? 15 + rng() % 11 : 1 + rng() % 4;
        for (unsigned i = 0; i < n; ++i) {
            if (i) line += fill || rng() % 4 ? "," : " , ";
            if (rng() % 4 == 0) line += "-";
            const int d = 1 + static_cast<int>(rng() % maxDescriptors);
            std::string term;
            switch (fill ? rng() % 2 + 2 : rng() % 6) {
                case 0: term = catalogue[d].name; break;
                case 1: term = catalogue[d].abbr1; break;
                case 2: term = catalogue[d].abbr2; break;
                case 3: term = std::to_string(d); break;
                case 4: term = std::to_string(static_cast<int>(rng() % 42)); break;
                case 5: term = "nonsense"; break;
                default: break;
            }
            if (rng() % 2)
                for (char& c : term) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            line += term;
        }
        return line;
    }

    // Any key but Enter and Ctrl-C: extended keys, control characters, the upper half.
    Key strayKey() {
        static const std::uint8_t scans[] = {scan::f1,   scan::f10,      scan::home,    scan::up,      scan::pageUp,
                                             scan::left, scan::right,    scan::end,     scan::down,    scan::insert,
                                             scan::del,  scan::ctrlLeft, scan::ctrlEnd, scan::ctrlHome};
        if (rng() % 3 == 0) return extendedKey(scans[rng() % std::size(scans)]);
        std::uint8_t code;
        do code = static_cast<std::uint8_t>(1 + rng() % 255);
        while (code == 3 || code == 13);
        return charKey(code);
    }

    // One of the keys that edit an entry.
    Key editKey() {
        static const Key keys[] = {charKey(8),
                                   charKey(27),
                                   charKey(127),
                                   charKey(9),
                                   charKey(18),
                                   charKey(5),
                                   charKey(14),
                                   extendedKey(scan::left),
                                   extendedKey(scan::right),
                                   extendedKey(scan::insert),
                                   extendedKey(scan::del)};
        return keys[rng() % std::size(keys)];
    }

    std::mt19937 rng;
};

// The prompts of the screens that wait for an answer between operations.
const std::vector<std::string> menuPrompts = {"Type I or S and then hit the Carriage Return.",
                                              "A, B, C, D, E, F, G, H, I, J or Q?", "A, B, C, S or Q?",
                                              "S, A, D, L, R, or Q?"};

// Texts whose sight shows that a screen was reached.
const std::vector<std::string> screenMarks = {
    "Main Menu", "Information Menu", "Search Menu", "Search Mode", "List Findings", "Abbr 1   Abbr 2  Entries",
    "** More --", "Type 'S' to stop", "End of information.", "End of listing.", "end of descriptor list",
    "What variables do you want to add?", "What variables do you wish to drop?", "print a copy?",
    // Not texts: the edges of the run state.
    "a result above the 300 kept", "a full selection"};

// Delegates to the headless terminal, feeds it the next answer whenever it
// runs dry, and checks the invariants before each key is taken.
struct SoakTerminal final : Terminal {
    SoakTerminal(ProgramHarness& harness, unsigned seed, long budget) : h(harness), maker(seed), keyBudget(budget) {}

    void present(const Screen& screen) override { h.terminal.present(screen); }
    std::optional<Key> takeKey() override {
        refill();
        if (!h.terminal.keys.empty()) checkInvariants();
        // The first broken invariant ends the run where it was found.
        if (::testing::Test::HasFatalFailure()) throw ScriptExhausted{};
        const std::optional<Key> key = h.terminal.takeKey();
        if (key) ++keysTaken;
        return key;
    }
    void waitForKey(Clock::TimePoint deadline) override {
        refill();
        h.terminal.waitForKey(deadline);
    }
    void restore() override { h.terminal.restore(); }
    bool takeBreak() override { return h.terminal.takeBreak(); }
    int stopRequest() override { return h.terminal.stopRequest(); }

    // Queues the next answer once the queued keys are used up, while the budget lasts.
    void refill() {
        while (h.terminal.keys.empty() && keysFed < keyBudget) {
            // The terms are typed on the row below their question.
            const int row = h.p().console.screen.row;
            const bool askedForTerms = row > 1 && h.row(row - 1).find("What variables do you") != std::string::npos;
            for (const Key& k : maker.nextAnswer(askedForTerms)) h.terminal.press(k);
            keysFed += static_cast<long>(h.terminal.keys.size());
        }
    }

    // Fails the test (and so ends the run) at the first invariant that does not hold.
    void checkInvariants() {
        const Program& p = h.p();
        const ProgramState& s = p.state;
        const Screen& screen = p.console.screen;
        const std::string text = h.screenText();
        // Only made when a check fails.
        const auto where = [&] { return "before key " + std::to_string(keysTaken + 1) + "\n" + text; };
        ASSERT_TRUE(screen.row >= 1 && screen.row <= screenRows && screen.column >= 1 && screen.column <= screenColumns)
            << "cursor at " << screen.row << "," << screen.column << " " << where();
        ASSERT_TRUE(s.selectionCount >= 0 && s.selectionCount <= selectionSlots)
            << "selectionCount " << s.selectionCount << " " << where();
        std::set<int> ids;
        for (int slot = 1; slot <= s.selectionCount; ++slot) {
            const int id = s.selection[slot];
            ASSERT_TRUE(id != 0 && std::abs(id) <= maxDescriptors)
                << "slot " << slot << " holds " << id << " " << where();
            ASSERT_TRUE(ids.insert(id).second) << "id " << id << " twice in the selection " << where();
        }
        ASSERT_TRUE(s.resultCount >= 0 && s.resultCount <= s.totalFindings)
            << "resultCount " << s.resultCount << " " << where();
        const std::string cursorRow = h.row(screen.row);
        for (const std::string& prompt : menuPrompts) {
            if (cursorRow.find(prompt) != std::string::npos) {
                ASSERT_EQ(openFileCount(p.files), 0) << "a file is open at a menu " << where();
            }
        }
        ASSERT_LE(openFileCount(p.files), 1) << where();
        for (const std::string& mark : screenMarks)
            if (!seen.count(mark) && text.find(mark) != std::string::npos) seen.insert(mark);
        if (s.resultCount > resultSlots) seen.insert("a result above the 300 kept");
        if (s.selectionCount == selectionSlots) seen.insert("a full selection");
        // The copies are not looked at; they need not pile up.
        if (h.printerSink.bytes.size() > (1u << 20)) h.printerSink.bytes.clear();
    }

    ProgramHarness& h;
    KeyMaker maker;
    long keyBudget;
    long keysFed = 0;
    long keysTaken = 0;
    std::set<std::string> seen;
};

// A number from the environment, or `fallback`.
long fromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

TEST(Soak, RandomKeysOverEveryScreenKeepTheInvariants) {
    const auto seed = static_cast<unsigned>(fromEnvironment("QUENDAR_SOAK_SEED", 20260101));
    const long keys = fromEnvironment("QUENDAR_SOAK_KEYS", 100000);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (QUENDAR_SOAK_SEED)");
    std::mt19937 dbRng(seed);
    ProgramHarness h(soakDatabase(dbRng));
    SoakTerminal terminal(h, seed, keys);
    h.program = std::make_unique<Program>(terminal, h.clock, h.printerSink, h.dir.path.string());

    const RunEnd end = h.runProgram();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(end, RunEnd::ScriptExhausted)
        << "the program ended after " << terminal.keysTaken << " keys (fatal code " << h.fatalCode << ")\n"
        << h.screenText();
    EXPECT_GE(terminal.keysTaken, keys);
    for (const std::string& mark : screenMarks) EXPECT_TRUE(terminal.seen.count(mark)) << "never reached: " << mark;
}

}  // namespace
}  // namespace quendar::testing
