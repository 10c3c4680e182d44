// The style sheet and its hashed name.
#include "web/pages/page_style.h"

#include <cstdint>
#include <cstdio>

namespace quendar::web {

// Holds the pages' CSS as one constant string and derives the sheet's path from its bytes.
// pageStylePath hashes the text pageStyle returns, so the sheet is built in time whichever of the
// two is called first. An edit of the sheet, even of a single blank, leads to another path, so a
// browser that kept the old sheet under the old path asks for the new one. Both strings are made
// at their first use and then shared by reference.
const std::string& pageStyle() {
    // The :root blocks have equal weight, so the last one that applies wins. Print has to stay
    // after the dark scheme: a reader in dark mode then prints --text #000 on --back #fff, not
    // #ececec on #151515. Class names are tied to the HTML, for instance laid-out, whose pre-wrap
    // keeps the blanks of table rows, and table, which lets a wide table scroll sideways. The
    // sheet must not contain a closing parenthesis directly followed by a double quote, as that
    // would end the literal.
    static const std::string style = R"(:root {
  color-scheme: light dark;
  --text: #1a1a1a; --back: #fdfdfb; --muted: #4a4a4a; --link: #0b4f9c; --visited: #5b2a86;
  --line: #8a8a8a; --panel: #f1f0ea; --focus: #b34700; --mark: #7a3b00;
}
@media (prefers-color-scheme: dark) {
  :root { --text: #ececec; --back: #151515; --muted: #c4c4c4; --link: #8cc2ff; --visited: #d0a8ff;
          --line: #8d8d8d; --panel: #222222; --focus: #ffb347; --mark: #ffcf99; }
}
*, *::before, *::after { box-sizing: border-box; }
html { font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; line-height: 1.5; -webkit-text-size-adjust: 100%; }
body { margin: 0; color: var(--text); background: var(--back); overflow-wrap: anywhere; }
a { color: var(--link); }
a:visited { color: var(--visited); }
:focus-visible { outline: 3px solid var(--focus); outline-offset: 2px; }
.skip { position: absolute; left: 0.5rem; top: -10rem; padding: 0.5rem 1rem; background: var(--back); color: var(--link); z-index: 1; }
.skip:focus { top: 0.5rem; }
header, main, footer { max-width: 52rem; margin: 0 auto; padding: 0 1rem; }
header { border-bottom: 1px solid var(--line); padding-top: 0.75rem; padding-bottom: 0.5rem; }
header .site { margin: 0; font-size: 1.25rem; font-weight: 700; }
header .site span { font-weight: 400; font-size: 1rem; color: var(--muted); }
nav ul { list-style: none; margin: 0.25rem 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 0.25rem 1.25rem; }
nav a { display: inline-block; padding: 0.25rem 0; }
nav a[aria-current="page"] { font-weight: 700; text-decoration-thickness: 3px; }
.note { color: var(--muted); }
h1 { font-size: 1.75rem; line-height: 1.25; margin: 1rem 0 0.5rem; }
h2 { font-size: 1.35rem; margin: 1.5rem 0 0.5rem; }
.field label { display: block; font-weight: 700; }
.hint { margin: 0.25rem 0; color: var(--muted); }
input[type="text"], select, button { font: inherit; color: inherit; }
input[type="text"] { width: 100%; max-width: 36rem; padding: 0.4rem 0.5rem; border: 2px solid var(--line); border-radius: 4px; background: var(--back); }
select { padding: 0.2rem; border: 2px solid var(--line); border-radius: 4px; background: var(--back); }
button { padding: 0.4rem 1.2rem; border: 2px solid var(--link); border-radius: 4px; background: var(--link); color: var(--back); font-weight: 700; cursor: pointer; }
details.choices { margin: 0.75rem 0; }
details.choices summary { cursor: pointer; color: var(--link); padding: 0.25rem 0; }
.groups { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 16rem), 1fr)); gap: 0.75rem; }
fieldset { border: 1px solid var(--line); border-radius: 4px; margin: 0; padding: 0.25rem 0.75rem 0.75rem; min-width: 0; }
legend { font-weight: 700; padding: 0 0.25rem; }
.choice { display: flex; flex-wrap: wrap; justify-content: space-between; align-items: center; gap: 0.25rem 0.5rem; margin-top: 0.35rem; }
.choice label { flex: 1 1 9rem; }
.abbr { color: var(--muted); }
.result { border-top: 1px solid var(--line); margin-top: 1.5rem; }
.selection { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.unknown { border-left: 4px solid var(--mark); padding-left: 0.75rem; }
ol.findings { padding-left: 2.5rem; }
ol.findings li { margin: 0 0 1rem; }
ol.findings p { margin: 0; }
.cite { color: var(--muted); font-size: 0.95em; }
.pager ul { gap: 0.5rem; }
.pager a { display: inline-block; min-width: 2.75rem; min-height: 2.75rem; padding: 0.5rem 0.75rem; border: 1px solid var(--line); border-radius: 4px; text-align: center; }
.pager a[aria-current="page"] { font-weight: 700; border-width: 3px; }
.visually-hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.page p.laid-out { white-space: pre-wrap; font-family: ui-monospace, "DejaVu Sans Mono", monospace; margin: 0; }
.table { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; }
caption { text-align: left; font-weight: 700; padding: 0.25rem 0; }
th, td { text-align: left; padding: 0.3rem 0.5rem; border-bottom: 1px solid var(--line); vertical-align: top; }
td:first-child, td:last-child { text-align: right; }
footer { border-top: 1px solid var(--line); margin-top: 2rem; padding-bottom: 1rem; color: var(--muted); }
@media (forced-colors: active) {
  button { border-color: ButtonText; background: ButtonFace; color: ButtonText; }
  .pager a[aria-current="page"], nav a[aria-current="page"] { outline: 2px solid LinkText; }
  :focus-visible { outline: 3px solid Highlight; }
}
@media print {
  :root { --text: #000; --back: #fff; --muted: #000; --link: #000; }
  header nav, form, .downloads, .pager, .skip, footer { display: none; }
  body { font-size: 11pt; }
  header, main { max-width: none; padding: 0; }
  ol.findings li { break-inside: avoid; }
  a { text-decoration: none; }
}
)";
    return style;
}

// FNV-1a over the bytes: a name that changes whenever the sheet does.
const std::string& pageStylePath() {
    // The lambda runs once, so the sheet is hashed on the first call only.
    static const std::string path = [] {
        std::uint64_t h = 14695981039346656037ull;
        for (char c : pageStyle()) {
            // The byte is mixed in before the multiplication, the order that makes this FNV-1a and
            // not FNV-1. Without the cast a signed char would be sign-extended: byte 0xE9 would
            // flip the upper 56 bits too, and the name would depend on the platform's char.
            h ^= static_cast<unsigned char>(c);
            // Unsigned arithmetic wraps modulo 2 to the power 64 by the language's rules, and the
            // hash relies on it.
            h *= 1099511628211ull;
        }
        char name[40];
        // Leading zeros keep the length fixed: 8 characters before the hash, 16 digits and 4 after
        // it make 28, with the closing zero 29 of the 40. The cast fits %llx where uint64_t is
        // another type.
        std::snprintf(name, sizeof name, "/search-%016llx.css", static_cast<unsigned long long>(h));
        return std::string(name);
    }();
    return path;
}

}  // namespace quendar::web
