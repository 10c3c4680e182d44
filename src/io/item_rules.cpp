// The item rules, for both output streams.
#include "io/item_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/fatal.h"

namespace quendar {

namespace {

// Before a text or number item: a line end when it does not fit in the rest
// of the line and the line is not empty.
void applyFitRule(OutputStream& out, std::size_t length, Here where) {
    // The current column is itself free, hence the + 1: at column 75 of 80 there is room for 6. At
    // column 1 a longer item is sent anyway, since a new line would give it no more room.
    const int room = out.width - out.currentColumn() + 1;
    if (static_cast<long>(length) > room && out.currentColumn() != 1) out.lineEnd(where);
}

// Applies no fit rule and does not call endItem; the caller does that once the whole item is out.
void sendRaw(OutputStream& out, std::string_view text, Here where) {
    for (char c : text) out.putChar(static_cast<std::uint8_t>(c), where);
}

void writeItem(OutputStream& out, std::string_view item, Here where) {
    // An empty text sends nothing, not even endItem.
    if (item.empty()) return;
    applyFitRule(out, item.size(), where);
    sendRaw(out, item, where);
    out.endItem(where);
}

struct NumberTemplate {
    int digitPositions = 0;
    bool point = false;
    int decimals = 0;
};

// Parses "##", "##.", "###########." and the like; false for anything else.
bool parseNumberTemplate(std::string_view t, NumberTemplate& nt) {
    // The counts are added to, so nt must come in fresh. "##.##" gives 2 positions and 2 decimals.
    std::size_t i = 0;
    while (i < t.size() && t[i] == '#') ++nt.digitPositions, ++i;
    if (i < t.size() && t[i] == '.') {
        nt.point = true;
        ++i;
        while (i < t.size() && t[i] == '#') ++nt.decimals, ++i;
    }
    // Leftover characters fail the parse, and so does a lone "." with no "#" at all.
    return i == t.size() && nt.digitPositions + nt.decimals > 0;
}

bool isTextTemplate(std::string_view t) {
    // The size check keeps a single backslash from serving as both ends.
    if (t.size() < 2 || t.front() != '\\' || t.back() != '\\') return false;
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
        if (t[i] != ' ') return false;
    return true;
}

}  // namespace

// Works on the magnitude only; numberText puts the sign in front.
std::string realDigits(float value) {
    if (value == 0.0f) return "0";
    // Enough places for the float's exact decimal value: buf is d.ddd...e[+-]xx.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.40e", static_cast<double>(std::fabs(value)));
    std::string digits;
    digits.push_back(buf[0]);
    for (int i = 2; i < 8; ++i) digits.push_back(buf[i]);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // Half up on the eighth digit (the C library would round an exact half to even).
    if (buf[8] >= '5') {
        // The carry runs left through the nines. If all seven are nines, as in 9999999 followed by
        // a 5, the digits become 1000000 and the exponent grows by one.
        int i = 6;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // For .05 the digits are "5" and the exponent is -2, giving 2 places.
    const int lastPlace = static_cast<int>(digits.size()) - 1 - exponent;  // places after the point
    std::string out;
    // 1234567 (exponent 6) stays fixed, while 10000000 becomes "1E+07". .01234567 would need 8
    // places, so it becomes "1.234567E-02".
    if (exponent >= 7 || lastPlace > 7) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    } else if (exponent < 0) {
        out.push_back('.');
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // Digits in front of the point: 100 is kept as "1" with exponent 2, so two zeros are put
        // back.
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out = digits + std::string(whole - digits.size(), '0');
        } else {
            out = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return out;
}

std::string numberText(int value) {
    const std::string digits = std::to_string(std::abs(static_cast<long>(value)));
    return (value < 0 ? "-" : " ") + digits;
}

std::string numberText(float value) { return (value < 0 ? "-" : " ") + realDigits(value); }

void writeText(OutputStream& out, std::string_view text, Here where) { writeItem(out, text, where); }

// The trailing blank counts in the fit rule: 37 is sent as " 37 " and needs four columns.
void writeNumber(OutputStream& out, int value, Here where) { writeItem(out, numberText(value) + " ", where); }

void writeNumber(OutputStream& out, float value, Here where) { writeItem(out, numberText(value) + " ", where); }

void tabTo(OutputStream& out, int column, Here where) {
    if (column < 1 || column > 255) fatalError(errc::illegalFunctionCall, where);
    // Columns past the width wrap round: 100 on an 80-column line means 20.
    const int target = ((column - 1) % out.width) + 1;
    if (out.currentColumn() > target) out.lineEnd(where);
    while (out.currentColumn() < target) out.putChar(' ', where);
    out.endItem(where);
}

// Fields skip the fit rule, so one may run over the line's end under the device's own wrapping.
void writeField(OutputStream& out, std::string_view fieldTemplate, FieldItem item, Here where) {
    if (isTextTemplate(fieldTemplate)) {
        const auto* text = std::get_if<std::string_view>(&item);
        if (!text) fatalError(errc::typeMismatch, where);
        const std::size_t w = fieldTemplate.size();
        std::string field(text->substr(0, w));
        field.resize(w, ' ');
        sendRaw(out, field, where);
        out.endItem(where);
        return;
    }
    NumberTemplate nt;
    if (!parseNumberTemplate(fieldTemplate, nt) || fieldTemplate.size() > 24)
        fatalError(errc::illegalFunctionCall, where);
    const auto* number = std::get_if<int>(&item);
    if (!number) fatalError(errc::typeMismatch, where);
    std::string body = std::to_string(*number);  // "-" stands right before the digits
    std::string field;
    // The minus sign takes a digit position: -5 fits "##" but gives "%-5" in "#".
    if (static_cast<int>(body.size()) > nt.digitPositions) {
        field = "%" + body;  // too wide: the field widens rather than cut
    } else {
        field = std::string(nt.digitPositions - body.size(), ' ') + body;
    }
    // The item is a whole number, so the decimals are all zeros: 7 in "##.##" gives " 7.00".
    if (nt.point) field += "." + std::string(nt.decimals, '0');
    sendRaw(out, field, where);
    out.endItem(where);
}

// Unlike the fit rule, this sends the line end at column 1 too.
void endLine(OutputStream& out, Here where) {
    out.lineEnd(where);
    out.endItem(where);
}

}  // namespace quendar
