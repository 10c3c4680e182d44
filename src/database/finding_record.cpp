// Cutting a DBFIND.DAT record into its fields and joining them again.
#include "database/finding_record.h"

namespace quendar {

namespace {

// Field text of `width` bytes from `at`, zero bytes where the record ends early.
std::string fieldAt(std::string_view bytes, std::size_t at, int width) {
    std::string field(static_cast<std::size_t>(width), '\0');
    if (at < bytes.size()) {
        const std::string_view present = bytes.substr(at, field.size());
        field.replace(0, present.size(), present);
    }
    return field;
}

// A text cut to `width`, or blank-filled up to it.
std::string filled(std::string_view text, int width) {
    std::string out(text.substr(0, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

}  // namespace

// Bytes 0-3, 4, 5-9 and 10-255.
FindingRecord parseFindingRecord(std::string_view bytes) {
    constexpr std::size_t letterAt = findingIdWidth;
    constexpr std::size_t pageAt = letterAt + referenceLetterWidth;
    constexpr std::size_t textAt = pageAt + pageCitationWidth;
    FindingRecord r;
    r.findingId = fieldAt(bytes, 0, findingIdWidth);
    r.referenceLetter = static_cast<unsigned char>(fieldAt(bytes, letterAt, referenceLetterWidth).front());
    r.pageCitation = fieldAt(bytes, pageAt, pageCitationWidth);
    r.findingText = fieldAt(bytes, textAt, findingTextWidth);
    return r;
}

// Id, letter, page and text in record order.
std::string findingRecordBytes(const FindingRecord& record) {
    std::string out = filled(record.findingId, findingIdWidth);
    out.push_back(static_cast<char>(record.referenceLetter));
    out += filled(record.pageCitation, pageCitationWidth);
    out += filled(record.findingText, findingTextWidth);
    return out;
}

}  // namespace quendar
