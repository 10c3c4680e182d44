// Where printed copies begin and end, and a session's folder of them going
// with all in it and nothing outside it.
#include "web/copies/printed_copies.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quendar::web {
namespace {

// The ledger test passes file sizes to closedAt by hand and touches no file: a copy is what was
// added since the last close. The folder test works on real folders under /tmp, where a
// CopyFolder's end leaves its removal to the BackgroundRemover, so the results are checked only
// after drain.
TEST(CopyLedgerTest, EachCloseThatGrewTheFileEndsOneCopy) {
    CopyLedger ledger;
    EXPECT_FALSE(ledger.closedAt(0)) << "opened and closed with nothing printed";
    EXPECT_TRUE(ledger.closedAt(500));
    EXPECT_FALSE(ledger.closedAt(500)) << "closed again with nothing more";
    EXPECT_TRUE(ledger.closedAt(1300));
    ASSERT_EQ(ledger.copies.size(), 2u);
    EXPECT_EQ(ledger.copies[0].offset, 0u);
    EXPECT_EQ(ledger.copies[0].size, 500u);
    EXPECT_EQ(ledger.copies[1].offset, 500u);
    // The file grew from 500 to 1300, so this copy is 800 bytes from offset 500.
    EXPECT_EQ(ledger.copies[1].size, 800u);
    // A file made afresh (removed between copies): the next copy starts at 0.
    EXPECT_TRUE(ledger.closedAt(200));
    // 200 is less than the 1300 seen last, which marks a new file, so the copy is not measured
    // from the old size.
    EXPECT_EQ(ledger.copies[2].offset, 0u);
    EXPECT_EQ(ledger.copies[2].size, 200u);
}

TEST(CopyFolderTest, AGivenUpFolderIsGoneWithItsCopiesOnceRemovalsAreWaitedFor) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and is copied
    // to `parent` only afterwards.
    char pattern[] = "/tmp/copy-folder-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string parent = pattern;
    boost::asio::io_context io;
    std::vector<std::string> made;
    {
        BackgroundRemover remover(2, {});
        CopyWatcher watcher(io, parent + "/copies", remover);
        for (int i = 0; i < 3; ++i) {
            // Goes out of scope at the end of each turn, which is what gives the folder up.
            CopyFolder folder(watcher, parent, "session" + std::to_string(i));
            std::ofstream(folder.printerPath()) << "a printed copy\n";
            std::ofstream(folder.path() + "/note") << "left by the program\n";
            // Points at the folder that holds all the copies; a removal that followed it would
            // reach beyond this session.
            std::filesystem::create_symlink(parent + "/copies", folder.path() + "/link");
            made.push_back(folder.path());
            made.push_back(folder.printerPath());
        }
        remover.drain();
    }
    for (const std::string& path : made) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    // is_empty throws for a path that does not exist, so "copies" itself must still be there.
    EXPECT_TRUE(std::filesystem::is_empty(parent + "/copies")) << "a link was followed";
    std::filesystem::remove(parent + "/copies");
    EXPECT_TRUE(std::filesystem::is_empty(parent));
    std::filesystem::remove_all(parent);
}

}  // namespace
}  // namespace quendar::web
