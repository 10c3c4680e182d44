/*
 * Copies a fixed table of names and abbreviations into the catalogue, whose texts the search
 * screen shows and typed terms are compared with. A descriptor's id is its position in the table,
 * counted from 1, and the same id selects its bit in a finding's index words, so moving a row
 * would change what the index means.
 */
#include "search/catalogue.h"

#include <algorithm>

namespace quendar {

namespace {

// Typed terms are upper-cased and cut at commas before the comparison, so a text holding a
// lower-case letter or a comma could never be matched.
struct CatalogueRow {
    const char* name;
    const char* abbr1;
    const char* abbr2;
};

// Rows 1 to 37 in id order. The texts are matched byte for byte against typed
// terms, so they are kept exactly as the catalogue has always spelled them
// (row 12's name included).
constexpr CatalogueRow builtInTable[maxDescriptors] = {
    {"READING", "READING", "RDG"},
    {"MATHEMATICS", "MATH", "MTH"},
    {"SCIENCE", "SCIENCE", "SCI"},
    {"WRITING", "WRITING", "WRT"},
    {"SOCIAL STUDIES", "SOC ST", "SS"},
    {"PREVIOUS ASSESSMENTS", "PAST ASMT", "OLD"},
    {"MOST RECENT ASSESSMENT", "LAST ASMT", "NEW"},
    {"PERFORMANCE DATA", "PERFORM", "PER"},
    {"ATTITUDE DATA", "ATTITUDE", "ATT"},
    {"BACKGROUND DATA", "BACKGRND", "BKG"},
    {"DISCRETE FINDING", "DISCRETE", "DF"},
    {"COMPARISION DATA", "COMPARISON", "COM"},
    {"TREND DATA", "TRENDS", "TREND"},
    {"NINE YEAR OLDS", "AGE 9", "A9"},
    {"THIRTEEN YEAR OLDS", "AGE 13", "A13"},
    {"SEVENTEEN YEAR OLDS", "AGE 17", "A17"},
    {"ADULTS", "ADULTS", "ADU"},
    {"OVERALL RESULTS", "OVERALL", "OA"},
    {"SOUTHEASTERN STATES", "SE", "SE"},
    {"NORTHEASTERN STATES", "NE", "NE"},
    {"CENTRAL STATES", "CENT", "CEN"},
    {"WESTERN STATES", "WEST", "WES"},
    {"DISADVANTAGED COMMUNITY", "DISADV", "DIS"},
    {"ADVANTAGED COMMUNITY", "ADVANTAGED", "ADV"},
    {"URBAN AREA", "URBAN", "URB"},
    {"RURAL AREA", "RURAL", "RUR"},
    {"PARENTS < HS EDUCATION", "PAR<HS", "<HS"},
    {"PARENTS HAVE HS DIPLOMA", "PAR=HS", "HS"},
    {"PARENTS > HS EDUCATION", "PAR>HS", ">HS"},
    {"WHITES", "WHITE", "W"},
    {"BLACKS", "BLACK", "B"},
    {"OTHER RACIAL GROUPS", "OTH RACE", "OR"},
    {"LOWEST QUARTILE", "LOW QRTL", "LQ"},
    {"HIGHEST QUARTILE", "HIGH QRTL", "HQ"},
    {"MALES", "MALE", "M"},
    {"FEMALES", "FEMALE", "F"},
    {"OTHER LANGUAGE", "OTH LANG", "OL"},
};

}  // namespace

void buildCatalogue(DescriptorCatalogue& catalogue, int descriptorCount) {
    // Keeps the reads inside the table: a count of 40 fills 37 rows, a negative one none. Rows
    // past the count are left untouched.
    const int count = std::clamp(descriptorCount, 0, maxDescriptors);
    for (int id = 1; id <= count; ++id) {
        const CatalogueRow& row = builtInTable[id - 1];
        Descriptor& d = catalogue[id];
        d.name = row.name;
        d.abbr1 = row.abbr1;
        d.abbr2 = row.abbr2;
        // Wipes any count already held, so this has to run before loadIndexFiles brings in the
        // entries.
        d.entries = 0;
    }
}

}  // namespace quendar
