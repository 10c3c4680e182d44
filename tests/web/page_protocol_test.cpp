// The page protocol: each message as the page receives it, the greetings
// the server understands, and the page's side: every type of message the
// server can send is one the page handles, every reason of an end is one
// it can show, and the protocol's list beside the page names them all.
#include "web/protocol/page_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "web_test_support.h"

namespace quendar::web {
namespace {

// Every message the server can build, one of each shape.
std::vector<std::string> everyMessage() {
    // The tests below take the set of sent types from this list and hold it equal to
    // serverMessageTypes(), so a new kind of message has to be added here as well. Both forms of
    // the full message are present, with and without the limit.
    std::vector<std::string> all{sessionMessage("1", "s", "k", 300, 3600),
                                 resumedMessage("1", "k", 2, 300, 3600),
                                 copiesMessage(3),
                                 idleWarningMessage(120),
                                 droppedMessage(4000),
                                 takenMessage(),
                                 fullMessage(50),
                                 fullMessage(),
                                 limitedMessage(),
                                 restartingMessage()};
    // One ended message for each reason, so a reason added to endReasons() is covered without a
    // change here.
    for (EndReason reason : endReasons()) all.push_back(endedMessage(reason));
    return all;
}

// The messages are compared as whole strings, not as parsed JSON, so the order of the keys and the
// absence of blanks are part of what is checked.
TEST(PageProtocolTest, EachMessageAsThePageReadsIt) {
    const std::pair<std::string, std::string> cases[] = {
        {sessionMessage("7", "ab", "cd", 300, 3600),
         R"({"type":"session","id":"7","secret":"ab","copyKey":"cd","grace":300,"keepCopies":3600})"},
        {resumedMessage("7", "cd", 2, 0, 60),
         R"({"type":"resumed","id":"7","copyKey":"cd","copies":2,"grace":0,"keepCopies":60})"},
        {copiesMessage(4), R"({"type":"copies","count":4})"},
        {idleWarningMessage(120), R"({"type":"idle-warning","seconds":120})"},
        {droppedMessage(4000), R"({"type":"dropped","bytes":4000})"},
        {takenMessage(), R"({"type":"taken"})"},
        {endedMessage(EndReason::Program), R"({"type":"ended","reason":"program"})"},
        {endedMessage(EndReason::Idle), R"({"type":"ended","reason":"idle"})"},
        {endedMessage(EndReason::Server), R"({"type":"ended","reason":"server"})"},
        {endedMessage(EndReason::Gone), R"({"type":"ended","reason":"gone"})"},
        {endedMessage(EndReason::Failed), R"({"type":"ended","reason":"failed"})"},
        {fullMessage(50), R"({"type":"full","max":50})"},
        {fullMessage(), R"({"type":"full"})"},
        {limitedMessage(), R"({"type":"limited"})"},
        {restartingMessage(), R"({"type":"restarting"})"},
        // Text from the server's side goes out as JSON strings, escaped.
        {sessionMessage("1\"", "", "", 1, 0),
         R"({"type":"session","id":"1\"","secret":"","copyKey":"","grace":1,"keepCopies":0})"},
    };
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

// A message is a greeting by its type alone. A resume whose secret is absent or not a string is
// still a resume, with an empty secret, while text that is not a JSON object with a known type
// string gives None rather than an exception.
TEST(PageProtocolTest, OnlyAHelloOrAResumeIsAGreeting) {
    struct Case {
        // Whether the message came as WebSocket text. The same hello that is accepted as text is
        // no greeting when this is false.
        bool text;
        std::string message;
        PageGreeting::Kind kind;
        // Empty for each row but the resume that carries a string.
        std::string secret;
    };
    const Case cases[] = {
        {true, R"({"type":"hello"})", PageGreeting::Kind::Hello, ""},
        {true, R"({"type":"resume","secret":"ab12"})", PageGreeting::Kind::Resume, "ab12"},
        {true, R"({"type":"resume"})", PageGreeting::Kind::Resume, ""},
        {true, R"({"type":"resume","secret":5})", PageGreeting::Kind::Resume, ""},
        {false, R"({"type":"hello"})", PageGreeting::Kind::None, ""},
        {true, R"({"type":"HELLO"})", PageGreeting::Kind::None, ""},
        {true, R"({"type":["hello"]})", PageGreeting::Kind::None, ""},
        {true, R"(["hello"])", PageGreeting::Kind::None, ""},
        {true, R"({"type":"hello")", PageGreeting::Kind::None, ""},
        {true, "", PageGreeting::Kind::None, ""},
    };
    for (const Case& c : cases) {
        const PageGreeting greeting = readGreeting(c.text, c.message);
        EXPECT_EQ(greeting.kind, c.kind) << c.message;
        EXPECT_EQ(greeting.secret, c.secret) << c.message;
    }
}

// Fields beyond the type are ignored, but the type must be exactly "still-here", in lower case, in
// a JSON object. The bare word, an array holding it and an empty message all count as something
// else.
TEST(PageProtocolTest, OnlyStillHereSaysTheVisitorIsThere) {
    const std::pair<std::string, bool> cases[] = {
        {R"({"type":"still-here"})", true},
        {R"({"type":"still-here","extra":1})", true},
        {R"({"type":"STILL-HERE"})", false},
        {R"({"type":"hello"})", false},
        {R"({"type":["still-here"]})", false},
        {R"(["still-here"])", false},
        {"still-here", false},
        {"", false},
    };
    for (const auto& [message, says] : cases) EXPECT_EQ(saysStillHere(true, message), says) << message;
    // The same bytes as the first row above, so the text flag alone decides.
    EXPECT_FALSE(saysStillHere(false, R"({"type":"still-here"})")) << "a key is no text message";
}

// Reads the page's script as text and gathers each literal type it builds, then compares that set
// with the types the server says it reads. A type built some other way, for instance from a
// variable, would escape the pattern.
TEST(PageProtocolTest, EveryTypeThePageSendsIsOneTheServerReads) {
    const std::string connection = fileText(QUENDAR_SOURCE_ROOT "/web/connection.js");
    ASSERT_FALSE(connection.empty());
    std::set<std::string> sent;
    // The raw string has its own delimiter "re" because the pattern contains a bracket followed by
    // a quote, which would end a plain raw string early.
    const std::regex built(R"re(type: "([a-z-]+)")re");
    for (auto at = std::sregex_iterator(connection.begin(), connection.end(), built); at != std::sregex_iterator();
         ++at)
        sent.insert((*at)[1].str());
    const std::set<std::string> read(pageMessageTypes().begin(), pageMessageTypes().end());
    // Equal sets fail in both directions: a type sent that the server does not read, and one the
    // server reads that the page does not send.
    EXPECT_EQ(sent, read);
}

// Three sets meet here: the types the builders really produce, the list the server publishes, and
// the case labels in the page's script.
TEST(PageProtocolTest, EveryTypeTheServerSendsIsOneThePageHandles) {
    const std::string connection = fileText(QUENDAR_SOURCE_ROOT "/web/connection.js");
    ASSERT_FALSE(connection.empty());
    std::set<std::string> handled;
    // Matches string case labels anywhere in the script, in whichever switch they stand.
    const std::regex label(R"re(case "([a-z-]+)":)re");
    for (auto at = std::sregex_iterator(connection.begin(), connection.end(), label); at != std::sregex_iterator();
         ++at)
        handled.insert((*at)[1].str());
    std::set<std::string> sent;
    for (const std::string& message : everyMessage())
        sent.insert(nlohmann::json::parse(message)["type"].get<std::string>());
    const std::set<std::string> listed(serverMessageTypes().begin(), serverMessageTypes().end());
    // Equality keeps everyMessage() and serverMessageTypes() in step. The check against the page
    // below is one-way, since the script may have case labels for other things.
    EXPECT_EQ(sent, listed);
    for (const std::string& type : sent) EXPECT_TRUE(handled.count(type)) << "connection.js does not handle " << type;
}

TEST(PageProtocolTest, EveryReasonOfAnEndIsOneThePageCanShow) {
    const std::string app = fileText(QUENDAR_SOURCE_ROOT "/web/app.js");
    std::smatch table;
    // The capture runs to the first closing brace, so the table in app.js must stay a flat object
    // with no braces inside its texts.
    ASSERT_TRUE(std::regex_search(app, table, std::regex(R"(const ENDED = \{([^}]*)\};)")));
    const std::string shown = table[1].str();
    // A reason the table does not name gets the page's own words for a failed start.
    const bool fallback = app.find("ENDED[detail] ||") != std::string::npos;
    for (EndReason reason : endReasons()) {
        const std::string name = reasonName(reason);
        // The word boundary and the colon make this a whole key: "gone" is not found in "bygone:"
        // or in a text that uses the word without a colon.
        const bool named = std::regex_search(shown, std::regex("\\b" + name + ":"));
        // Only the failed reason may lean on the page's fallback; each other reason needs its own
        // entry in the table.
        EXPECT_TRUE(named || (reason == EndReason::Failed && fallback)) << "app.js cannot show " << name;
    }
}

// The list is read by its table rows, and one set has to hold the page's types, the server's types
// and the reasons of an end.
TEST(PageProtocolTest, TheListBesideThePageNamesEveryMessageAndReason) {
    const std::string list = fileText(QUENDAR_SOURCE_ROOT "/web/PROTOCOL.md");
    ASSERT_FALSE(list.empty());
    std::set<std::string> rows;
    // A row counts when its first cell is a lower-case word in backquotes. Table headings, rulers
    // and prose do not match.
    const std::regex row(R"(^\| `([a-z-]+)` )");
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, row)) rows.insert(match[1].str());
    }
    std::set<std::string> expected(pageMessageTypes().begin(), pageMessageTypes().end());
    for (std::string_view type : serverMessageTypes()) expected.insert(std::string(type));
    for (EndReason reason : endReasons()) expected.insert(reasonName(reason));
    // A name documented but no longer in the code fails just as one in the code but not documented
    // does.
    EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace quendar::web
