// Helpers of the fault tests: running a whole session as the program does,
// finding the fatal report on the screen, a printer sink that fails at a
// chosen character, a folder the program cannot write, and a snapshot of a
// folder to show that nothing in it changed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "io/fatal.h"
#include "support/headless_terminal.h"
#include "io/printer/printer.h"
#include "start/run_program.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"

namespace quendar::testing {

// How a whole session ended: its exit status, or the script running out
// while the program waited for a key.
struct SessionEnd {
    bool scriptExhausted = false;
    int status = 0;
};

// runSession, the program's own handling of its ends (report, files closed,
// printer closed), over the harness's program.
inline SessionEnd runWholeSession(ProgramHarness& h) {
    try {
        return {false, runSession(h.p())};
    } catch (const ScriptExhausted&) {
        return {true, 0};
    }
}

// The row (1-25) of the fatal report for `message`: "<message> in line N"
// with an empty row after it. Nothing when the screen shows no such report.
inline std::optional<int> reportRow(const ProgramHarness& h, const std::string& message) {
    const std::regex report(std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            " in line [1-9][0-9]*");
    for (int r = 1; r < screenRows; ++r)
        if (std::regex_match(h.row(r), report) && h.row(r + 1).empty()) return r;
    return std::nullopt;
}

// A printer that accepts characters 1 to failAt - 1 and fails at character
// failAt with `code`, keeping the characters before it.
struct FailingPrinterSink final : PrinterSink {
    FailingPrinterSink(std::size_t failAtChar, int errorCode) : failAt(failAtChar), code(errorCode) {}
    void write(std::string_view b, Here where) override {
        ++writes;
        if (failed) ADD_FAILURE() << "a character was sent after the printer failed";
        const std::size_t room = failAt - 1 - bytes.size();
        if (b.size() <= room) {
            bytes.append(b);
            return;
        }
        bytes.append(b.substr(0, room));
        failed = true;
        fatalError(code, where);
    }
    std::size_t failAt;
    int code;
    std::string bytes;
    int writes = 0;
    bool failed = false;
};

// Every file of a folder, by name, with its bytes.
inline std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path()) : std::string("<not a file>");
    return files;
}

// While it lives, the folder cannot be written by this process: its write
// bits are taken away and, when the tests run as root (who writes
// regardless), the effective user becomes "nobody". The folder stays
// readable and searchable for everyone.
struct UnwritableFolder {
    explicit UnwritableFolder(std::filesystem::path folder) : dir(std::move(folder)) {
        namespace fs = std::filesystem;
        fs::permissions(this->dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        for (const auto& entry : fs::directory_iterator(this->dir))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (::geteuid() == 0) {
            if (::seteuid(nobody) != 0) ADD_FAILURE() << "cannot become nobody";
            else becameNobody = true;
        }
    }
    ~UnwritableFolder() {
        if (becameNobody && ::seteuid(0) != 0) std::abort();
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        for (const auto& entry : fs::directory_iterator(dir, ec))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    static constexpr uid_t nobody = 65534;
    std::filesystem::path dir;
    bool becameNobody = false;
};

}  // namespace quendar::testing
