// One 256-byte record of DBFIND.DAT: its four fields, their widths, and the
// one way a record's bytes are cut into them and put back together. The
// findings listing, the database tool and the test fixtures all use these.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quendar {

// Widths of the record's fields, in record order (together 256 bytes).
constexpr int findingRecordLength = 256;
constexpr int findingIdWidth = 4;
constexpr int referenceLetterWidth = 1;
constexpr int pageCitationWidth = 5;
constexpr int findingTextWidth = 246;
constexpr std::array<int, 4> findingRecordFieldWidths = {findingIdWidth, referenceLetterWidth, pageCitationWidth,
                                                         findingTextWidth};

// One record of DBFIND.DAT, its fields exactly as stored.
struct FindingRecord {
    std::string findingId;  // 4 characters
    unsigned char referenceLetter = ' ';
    std::string pageCitation;  // 5 characters, blank-filled on the right
    std::string findingText;   // 246 characters, blank-filled on the right
};

// The fields of a record's bytes; bytes missing at the end of a short
// record read as zero bytes, as the record file gives them.
FindingRecord parseFindingRecord(std::string_view bytes);

// The 256 bytes of a record: each field cut or blank-filled to its width.
std::string findingRecordBytes(const FindingRecord& record);

}  // namespace quendar
