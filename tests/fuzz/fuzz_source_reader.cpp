// Fuzz target: the quendar-db source-format reader. The input is cut at form
// feeds into findings.txt, references.txt and the page sources in menu order
// (an empty part leaves its file out, so that the references page is made).
// Whatever it holds, the reader must not crash; a source it accepts without
// errors must fit the installed files, and must read back through the
// program's own record and line readers exactly as it was given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quendar-db/installed_files.h"
#include "fuzz_support.h"
#include "results/installed_database.h"
#include "io/fatal.h"
#include "io/files.h"
#include "database/index_row.h"
#include "database/database.h"
#include "quendar-db/source_model.h"
#include "quendar-db/source_reader.h"

namespace {

using namespace quendar;
using namespace quendar::db;

// Cuts the input into the source files.
FolderFiles sourceFilesOf(std::string_view input) {
    std::vector<std::string> names = {"findings.txt", "references.txt"};
    for (const std::string& page : pageNames()) names.push_back("pages/" + page + ".txt");
    FolderFiles files;
    std::size_t begin = 0;
    for (const std::string& name : names) {
        const std::size_t end = input.find('\f', begin);
        const std::string_view bytes = input.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (!bytes.empty()) files[name] = std::string(bytes);
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return files;
}

// The page as the program's viewer reads it: every line, through the end test.
PageLines readBackPage(const std::string& bytes) {
    fuzzing::writeScratchFile("PAGE.OVL", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    FileTable files(fuzzing::scratchDirectory());
    PageLines lines;
    openTextFile(files, 3, "PAGE.OVL");
    while (!atEndOfFile(files, 3)) lines.push_back(readTextLine(files, 3));
    closeFile(files, 3);
    return lines;
}

// Checks that an accepted source is what the installed files can hold.
void checkAccepted(const DatabaseSource& source) {
    if (source.findings.empty() || source.findings.size() > static_cast<std::size_t>(maxFindings)) __builtin_trap();
    for (const SourceFinding& f : source.findings) {
        if (f.id.empty() || f.id.size() > idWidth || f.page.size() > pageWidth) __builtin_trap();
        if (f.text.empty() || f.text.size() > textWidth) __builtin_trap();
        if (!referenceSlot(f.referenceLetter)) __builtin_trap();
        for (std::size_t i = 0; i < f.descriptors.size(); ++i) {
            if (f.descriptors[i] < 1 || f.descriptors[i] > maxDescriptors) __builtin_trap();
            if (i > 0 && f.descriptors[i] <= f.descriptors[i - 1]) __builtin_trap();
        }
        // The record keeps what the listing shows.
        const std::string record = findingRecordBytes(installedFinding(f).record);
        if (record.size() != static_cast<std::size_t>(recordBytes)) __builtin_trap();
        const FindingFields fields = findingFields(record);
        if (fields.id != f.id || fields.referenceLetter != f.referenceLetter || fields.page != f.page ||
            fields.text != f.text)
            __builtin_trap();
    }
    // The index rows carry exactly the named descriptors.
    const std::vector<std::int16_t> words = indexWordsOf(installedContents(source).findings);
    if (words.size() != source.findings.size() * indexWordsPerFinding) __builtin_trap();
    FindingIndex index;
    for (std::size_t k = 0; k < words.size(); ++k) index.words[k] = words[k];
    for (std::size_t f = 0; f < source.findings.size(); ++f) {
        std::vector<int> carried;
        for (int d = 1; d <= maxDescriptors; ++d)
            if (hasDescriptor(index, static_cast<int>(f) + 1, d)) carried.push_back(d);
        if (carried != source.findings[f].descriptors) __builtin_trap();
    }
    // Every page reads back line for line as the viewer sees it.
    for (const auto& [name, lines] : source.pages) {
        for (const std::string& line : lines)
            if (line.size() > 255) __builtin_trap();
        if (readBackPage(pageFileBytes(lines)) != lines) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const SourceReadResult result = readSourceFiles(sourceFilesOf(input), "src");
    for (const Diagnostic& d : result.diagnostics)
        if (d.line < 0 || d.message.empty()) __builtin_trap();
    if (hasErrors(result.diagnostics)) return 0;
    try {
        checkAccepted(result.source);
    } catch (const FatalError&) {
        // A page the program's own reader refuses was accepted by the tool.
        __builtin_trap();
    }
    return 0;
}
