// The headless program runner of the program tests.
#include "support/program_harness.h"

#include "io/fatal.h"
#include "io/files.h"
#include "start/run_program.h"

namespace quendar::testing {

// The folder, clock, terminal and printer sink are declared ahead of program in the header, so
// they exist before this body runs and are destroyed after program.
ProgramHarness::ProgramHarness(const FixtureDatabase& db) {
    // The fixture files have to be in the folder before a program is started on its path.
    db.writeTo(dir.path);
    program = std::make_unique<Program>(terminal, clock, printerSink, dir.path.string());
}

void ProgramHarness::startUp() {
    startProgram(*program);
    showWelcomeScreen(*program);
}

namespace {

// Turns the exceptions that end a run into RunEnd values; an exception of another type passes
// through to the test. Files are closed here on Fatal, Break and Terminated, and left as they are
// on Returned and ScriptExhausted. fatalCode changes on a fatal error alone, so after another
// ending it keeps its earlier value.
RunEnd runGuarded(ProgramHarness& h, const std::function<void()>& body) {
    try {
        body();
        return RunEnd::Returned;
    } catch (const ScriptExhausted&) {
        return RunEnd::ScriptExhausted;
    } catch (const FatalError& e) {
        writeFatalReport(h.p(), e);
        closeAllFiles(h.p().files);
        h.fatalCode = e.code;
        return RunEnd::Fatal;
    } catch (const BreakRequested&) {
        closeAllFiles(h.p().files);
        return RunEnd::Break;
    } catch (const TerminateRequested&) {
        closeAllFiles(h.p().files);
        return RunEnd::Terminated;
    }
}

}  // namespace

RunEnd ProgramHarness::runProgram() {
    // The qualified name is needed: inside the class a plain runProgram finds this member, which
    // takes no argument.
    return runGuarded(*this, [this] { quendar::runProgram(*program); });
}

RunEnd ProgramHarness::runOperation(const std::function<void(Program&)>& operation) {
    return runGuarded(*this, [&] { operation(*program); });
}

std::string ProgramHarness::row(int r) const { return screenRowTrimmed(program->console.screen, r); }

std::vector<std::string> ProgramHarness::rows() const {
    std::vector<std::string> all;
    for (int r = 1; r <= screenRows; ++r) all.push_back(row(r));
    return all;
}

std::string ProgramHarness::screenText() const { return quendar::screenText(program->console.screen); }

std::vector<std::string> ProgramHarness::printedLines() const {
    std::vector<std::string> lines;
    const std::string& b = printerSink.bytes;
    std::size_t start = 0;
    // Cuts at CR LF pairs: "a\r\nb" gives "a" and "b", while "a\r\n" gives "a" with no empty line
    // after it.
    for (;;) {
        const std::size_t end = b.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(b.substr(start, end - start));
        start = end + 2;
    }
    if (start < b.size()) lines.push_back(b.substr(start));  // an unfinished last line
    return lines;
}

}  // namespace quendar::testing
