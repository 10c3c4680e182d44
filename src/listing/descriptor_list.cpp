// The descriptor list: the whole catalogue with ids, names, abbreviations
// and entry counts, titled "Variable list" on the screen and "Descriptor
// List" on the printer.
#include "listing/listings.h"

#include "io/line_entry.h"

namespace quendar {

namespace {

constexpr std::string_view headingLine =
    "     "
    "    ID   Descriptor                   Abbr 1   Abbr 2  Entries";
constexpr std::string_view continuePrompt = "Type 'Carriage Return' to continue.";
// The printed copy is one page of this many lines: the 8 lines before the
// rows, one row a descriptor, and empty lines after them.
constexpr int printedPageLines = 58;
constexpr int organisationColumn = 40;
constexpr int titleColumn = 20;
constexpr int endNoticeColumn = 40;
constexpr int closingPromptColumn = 5;
// The screen pauses after every 20 rows of the table.
constexpr int rowsBetweenPauses = 20;

// One row of the table: id, gap, name, both abbreviations, entries.
void writeDescriptorRow(OutputStream& out, int id, const Descriptor& d) {
    writeField(out, "###########.", id);
    writeText(out, "  ");
    writeField(out, "\\                           \\", d.name);
    writeField(out, "\\         \\", d.abbr1);
    writeField(out, "\\      \\", d.abbr2);
    writeField(out, "####", d.entries);
    endLine(out);
}

// The prompt that holds the screen; whatever is typed only lets it go on.
void waitForCarriageReturn(Console& con) {
    writeText(con, continuePrompt);
    (void)readLine(con);
}

}  // namespace

// Shows the descriptor table, and prints it when a copy was asked for.
void listDescriptors(Program& p) {
    // Only a plain copy prints here; a continuous copy shows the screen alone.
    const bool copying = p.state.printMode == PrintMode::Copy;
    Console& con = p.console;
    Printer& pr = p.printer;

    clearScreen(con);
    writeText(con, p.state.titleText);
    tabTo(con, organisationColumn);
    writeText(con, p.state.organisationName);
    endLine(con);
    if (copying) {
        endLine(pr);
        writeText(pr, p.state.titleText);
        tabTo(pr, organisationColumn);
        writeText(pr, p.state.organisationName);
        endLine(pr);
        endLine(pr);
    }

    endLine(con);
    tabTo(con, titleColumn);
    writeText(con, "Variable list");
    endLine(con);
    if (copying) {
        tabTo(pr, titleColumn);
        writeText(pr, "Descriptor List");
        endLine(pr);
        endLine(pr);
        endLine(pr);
    }

    endLine(con);
    endLine(con);
    writeText(con, headingLine);
    endLine(con);
    if (copying) {
        writeText(pr, headingLine);
        endLine(pr);
        endLine(pr);
    }
    endLine(con);

    for (int id = 1; id <= p.state.descriptorCount; ++id) {
        if (id > 1 && (id - 1) % rowsBetweenPauses == 0) {
            endLine(con);
            waitForCarriageReturn(con);
            endLine(con);
            endLine(con);
        }
        writeDescriptorRow(con, id, p.catalogue[id]);
        if (copying) writeDescriptorRow(pr, id, p.catalogue[id]);
    }
    if (copying) {
        for (int i = p.state.descriptorCount; i < printedPageLines; ++i) endLine(pr);
        endCopy(pr);
    }

    tabTo(con, endNoticeColumn);
    writeText(con, "end of descriptor list");
    endLine(con);
    endLine(con);
    tabTo(con, closingPromptColumn);
    waitForCarriageReturn(con);
}

}  // namespace quendar
