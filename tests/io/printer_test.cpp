// The printer stream: column counter, automatic line end and its sinks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal.h"
#include "io/printer.h"
#include "support/fixture_db.h"

namespace quendar {
namespace {

TEST(Printer, LineEndsAreCrLfAndColumn80EndsTheLine) {
    MemoryPrinterSink sink;
    Printer pr(sink);
    writeText(pr, "ab");
    endLine(pr);
    writeText(pr, std::string(85, 'x'));
    EXPECT_EQ(sink.bytes, "ab\r\n" + std::string(80, 'x') + "\r\n" + "xxxxx");
    EXPECT_EQ(pr.columnCounter, 5);
}

TEST(Printer, ControlCharactersAreSentWithoutCounting) {
    MemoryPrinterSink sink;
    Printer pr(sink);
    writeText(pr, "\a");
    EXPECT_EQ(pr.columnCounter, 0);
    EXPECT_EQ(sink.bytes, "\a");
}

TEST(Printer, NumberItemsAndFitRule) {
    MemoryPrinterSink sink;
    Printer pr(sink);
    writeText(pr, std::string(76, '.'));
    writeNumber(pr, 37);  // 4 long, 4 columns left: fits, and column 80 ends the line
    writeNumber(pr, 5);
    writeText(pr, std::string(76, '.'));
    writeNumber(pr, 37);  // 3 columns left: a line end first
    EXPECT_EQ(sink.bytes, std::string(76, '.') + " 37 " + "\r\n" + " 5 " + std::string(76, '.') + "\r\n" + " 37 ");
}

// Each item reaches the sink as soon as it is complete.
TEST(Printer, EveryItemIsHandedOverAtOnce) {
    struct CountingSink final : PrinterSink {
        int writes = 0;
        std::string bytes;
        void write(std::string_view b, Here) override {
            ++writes;
            bytes.append(b);
        }
    } sink;
    Printer pr(sink);
    writeText(pr, "Page ");
    EXPECT_EQ(sink.bytes, "Page ");
    writeNumber(pr, 2);
    EXPECT_EQ(sink.bytes, "Page  2 ");
    endLine(pr);
    EXPECT_EQ(sink.bytes, "Page  2 \r\n");
}

int codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.code;
    }
    return 0;
}

TEST(FilePrinter, AppendsAndNeverTruncatesAnEarlierCopy) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    testing::writeFile(file, "earlier copy\r\n");
    {
        FilePrinterSink sink(file.string(), 1000);
        Printer pr(sink);
        writeText(pr, "new");
        endLine(pr);
    }
    EXPECT_EQ(testing::readFile(file), "earlier copy\r\nnew\r\n");
}

TEST(FilePrinter, NothingIsOpenedBeforeTheFirstCharacter) {
    testing::TempDir dir;
    const auto file = dir.path / "PRINTER.TXT";
    { FilePrinterSink sink(file.string(), 1000); }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(FilePrinter, Failures) {
    testing::TempDir dir;
    // A destination that cannot be opened.
    FilePrinterSink missing((dir.path / "no-such-folder" / "PRINTER.TXT").string(), 1000);
    EXPECT_EQ(codeOf([&] { missing.write("x", Here::current()); }), errc::deviceUnavailable);
    // A full device.
    FilePrinterSink full("/dev/full", 1000);
    EXPECT_EQ(codeOf([&] { full.write("x", Here::current()); }), errc::outOfPaper);
}

TEST(FilePrinter, FifoWithoutReaderTimesOut) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FilePrinterSink sink(fifo.string(), 50);
    EXPECT_EQ(codeOf([&] { sink.write("x", Here::current()); }), errc::deviceTimeout);
}

TEST(FilePrinter, FifoWhoseReaderStopsReadingTimesOutKeepingWhatWasAccepted) {
    testing::TempDir dir;
    const auto fifo = dir.path / "PRINTER.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FilePrinterSink sink(fifo.string(), 50);
    const std::string big(1 << 20, 'x');  // more than a pipe holds
    EXPECT_EQ(codeOf([&] { sink.write(big, Here::current()); }), errc::deviceTimeout);
    char buf[4096];
    EXPECT_GT(::read(reader, buf, sizeof buf), 0);
    ::close(reader);
}

}  // namespace
}  // namespace quendar
