// Cutting DBFIND.DAT records into their fields and writing them back.
#include "database/finding_record.h"

#include <gtest/gtest.h>

#include <string>

namespace quendar {
namespace {

// Holds parsing and writing of a finding record to one fixed layout of 4, 1, 5 and 246 bytes. The
// helper builds the expected text by filling with blanks, or cutting, to a given length.
std::string record(const std::string& head, std::size_t length = findingRecordLength) {
    std::string r = head;
    r.resize(length, ' ');
    return r;
}

TEST(FindingRecord, FieldsAreBytes0To3_4_5To9_10To255) {
    const std::string bytes = record("M008Bp. 12Text of the finding.");
    const FindingRecord r = parseFindingRecord(bytes);
    EXPECT_EQ(r.findingId, "M008");
    EXPECT_EQ(r.referenceLetter, 'B');
    EXPECT_EQ(r.pageCitation, "p. 12");
    EXPECT_EQ(r.findingText, record("Text of the finding.", findingTextWidth));
    EXPECT_EQ(findingRecordBytes(r), bytes);
}

TEST(FindingRecord, BytesMissingAtTheEndReadAsZeros) {
    const FindingRecord r = parseFindingRecord("AB");
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(r.findingId, std::string("AB\0\0", 4));
    EXPECT_EQ(r.referenceLetter, 0);
    EXPECT_EQ(r.pageCitation, std::string(5, '\0'));
    EXPECT_EQ(r.findingText, std::string(246, '\0'));
}

TEST(FindingRecord, WritingCutsAndFillsEachFieldToItsWidth) {
    const std::string bytes = findingRecordBytes({"LONGER", 'a', "123456", std::string(300, 'x')});
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(findingRecordLength));
    // "LONGER" is cut to "LONG" and "123456" to "12345", so the text begins at byte 10.
    EXPECT_EQ(bytes.substr(0, 10), "LONGa12345");
    EXPECT_EQ(bytes.substr(10), std::string(246, 'x'));
    // Short fields are filled with blanks, not zeros: three after "X" and five for the empty
    // citation.
    EXPECT_EQ(findingRecordBytes({"X", 'C', "", "t"}), record("X   C     t"));
}

}  // namespace
}  // namespace quendar
