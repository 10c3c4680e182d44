// Writing fixture databases for the tests.
#include "support/fixture_db.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "database/finding_record.h"

namespace quendar::testing {

std::array<std::int16_t, 3> indexRow(const std::vector<int>& descriptors) {
    std::array<std::int16_t, 3> row{};
    for (int d : descriptors) {
        const int p = 37 - d;
        row[p / 14] = static_cast<std::int16_t>(row[p / 14] | (1 << (p % 14)));
    }
    return row;
}

std::string findingRecord(const FixtureFinding& f) {
    return findingRecordBytes({f.id, static_cast<unsigned char>(f.ref), f.page, f.text});
}

std::string pageFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    bytes.push_back('\x1a');
    return bytes;
}

void FixtureDatabase::writeTo(const std::filesystem::path& dir) const {
    std::vector<std::int16_t> summary(38, 0);
    std::vector<std::int16_t> index;
    std::string records;
    summary[0] = static_cast<std::int16_t>(totalOverride >= 0 ? totalOverride : static_cast<int>(findings.size()));
    for (const FixtureFinding& f : findings) {
        for (int d : f.descriptors) ++summary[d];
        const auto row = indexRow(f.descriptors);
        index.insert(index.end(), row.begin(), row.end());
        records += findingRecord(f);
    }
    if (index.empty()) index.push_back(0);  // a data part is never empty
    writeFile(dir / "JSUM.BIN", memoryImage(summary));
    writeFile(dir / "JINT.BIN", memoryImage(index));
    writeFile(dir / "REFYR.BIN", memoryImage(std::vector<std::int16_t>(years.begin(), years.end())));
    writeFile(dir / "DBFIND.DAT", records);
    for (const auto& [name, bytes] : pages) writeFile(dir / name, bytes);
}

FixtureDatabase sampleFixture() {
    FixtureDatabase db;
    // Descriptor ids: 1 READING, 2 MATHEMATICS, 3 SCIENCE, 13 TREND DATA,
    // 14 AGE 9, 15 AGE 13, 16 AGE 17, 35 MALES, 36 FEMALES.
    const std::vector<std::vector<int>> carries = {
        {2, 14, 35}, {2, 14, 36}, {2, 15, 35}, {2, 15, 36}, {2, 16, 13}, {1, 14},
        {1, 15, 36}, {1, 16, 35}, {3, 14},     {3, 15, 13}, {3, 16, 36}, {2, 3, 14}};
    for (std::size_t i = 0; i < carries.size(); ++i) {
        FixtureFinding f;
        char id[24];
        std::snprintf(id, sizeof id, "F%03zu", i + 1);
        f.id = id;
        f.ref = static_cast<char>('A' + i);
        f.page = std::to_string(10 + i);
        f.descriptors = carries[i];
        f.text = "Finding number " + std::to_string(i + 1) + " of the fixture database says something short.";
        db.findings.push_back(f);
    }
    for (int k = 0; k < 30; ++k) db.years[k] = static_cast<std::int16_t>(1970 + k);
    const char* names[] = {"@HA.OVL", "@HB.OVL", "@HC.OVL", "@HD.OVL", "@HE.OVL", "@HF.OVL", "@HG.OVL",
                           "@HH.OVL", "@HI.OVL", "@HJ.OVL", "@SB.OVL", "@SD.OVL"};
    for (const char* name : names) {
        db.pages[name] = pageFile({std::string("title of ") + name, std::string("Page ") + name + " line one.",
                                   "Second line of the page."});
    }
    return db;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendar-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace quendar::testing
