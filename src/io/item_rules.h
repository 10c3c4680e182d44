// The item rules shared by the Console and the Printer: the fit rule, tabs,
// texts, number items, formatted fields and line ends. They are written once
// here against the small OutputStream face that both devices show.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

namespace quendar {

struct OutputStream {
    virtual ~OutputStream() = default;
    // Columns on a line (80 on both devices).
    int width = 80;
    // The column the next character lands in, 1-based.
    virtual int currentColumn() const = 0;
    // Sends one character with the device's own rules (wrap at column 80).
    virtual void putChar(std::uint8_t code, std::source_location where) = 0;
    // The device's line end.
    virtual void lineEnd(std::source_location where) = 0;
    // Called after every item: the device makes what it has been sent final
    // (the printer writes it out before the next statement runs).
    virtual void endItem(std::source_location) {}
};

using Here = std::source_location;

// A text item, after the fit rule.
void writeText(OutputStream& out, std::string_view text, Here where = Here::current());
// A number item: sign position, digits, one trailing blank; after the fit rule.
void writeNumber(OutputStream& out, int value, Here where = Here::current());
void writeNumber(OutputStream& out, float value, Here where = Here::current());
// Blanks up to column n (a line end first when the cursor is past it).
void tabTo(OutputStream& out, int column, Here where = Here::current());
// One item through a formatted-field template ("##.", "\   \", ...).
using FieldItem = std::variant<int, std::string_view>;
void writeField(OutputStream& out, std::string_view fieldTemplate, FieldItem item, Here where = Here::current());
// Ends the statement with a line end.
void endLine(OutputStream& out, Here where = Here::current());

// Number text: the number item without its trailing blank (" 37", "-5").
std::string numberText(int value);
std::string numberText(float value);
// The digits of a single-precision real: 7 significant digits, no leading
// zero, exponent form where the fixed form would need more.
std::string realDigits(float value);

}  // namespace quendar
