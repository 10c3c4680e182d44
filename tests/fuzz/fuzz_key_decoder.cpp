// Fuzz target: the key decoder of the terminal backend. The input is read as
// the six run-time codes of the Ctrl-modified keys, then pairs of a keypad
// key code and a typed character; every decoded key must be a well-formed PC
// key and agree with the code page. The same bytes, as a batch of inputs
// read together, go through the batch decoder as well, both as typed over
// time and as come at once: no key press gives more than one key.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "io/cp437.h"
#include "terminal/key_decoder.h"

namespace {

using quendar::Key;

// Takes `n` bytes as a little-endian number, zero-filled past the end.
std::uint32_t take(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (size > 0) {
            value |= static_cast<std::uint32_t>(*data) << (8 * i);
            ++data;
            --size;
        }
    }
    return value;
}

// A key either has a character code and no scan code, or code 0 and a scan code.
bool wellFormed(const Key& key) { return (key.code == 0) != (key.scan == 0); }

// A run-time key code: -1 (no such key) or a code in the range ncurses and
// the backend hand out.
int modifiedCode(std::uint32_t raw) {
    const int code = static_cast<int>(raw & 0x7FFF);
    return (raw & 0x8000) ? -1 : code;
}

// The bytes as inputs read together: a byte with its top bit set and the
// next one are a keypad key code from KEY_MIN on, any other byte a character.
std::vector<quendar::KeyInput> batchOf(const std::uint8_t* data, std::size_t size) {
    std::vector<quendar::KeyInput> inputs;
    for (std::size_t i = 0; i < size; ++i) {
        if ((data[i] & 0x80) != 0 && i + 1 < size) {
            inputs.push_back({true, 0401u + ((data[i] & 0x7Fu) << 8 | data[i + 1])});
            ++i;
        } else {
            inputs.push_back({false, data[i]});
        }
    }
    return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendar;
    const std::vector<KeyInput> batch = batchOf(data, size);
    for (const Arrival arrival : {Arrival::overTime, Arrival::atOnce}) {
        const std::vector<Key> keys = decodeInputs(batch, ModifiedKeyCodes{}, arrival);
        if (keys.size() > batch.size()) __builtin_trap();
        for (const Key& key : keys)
            if (!wellFormed(key)) __builtin_trap();
    }

    ModifiedKeyCodes modified;
    for (int* slot : {&modified.ctrlLeft, &modified.ctrlRight, &modified.ctrlHome, &modified.ctrlEnd,
                      &modified.ctrlPageUp, &modified.ctrlPageDown})
        *slot = modifiedCode(take(data, size, 2));

    while (size > 0) {
        // A keypad key code: 16 bits, sign-extended, so that -1 and the codes
        // above 0x7000 both come up.
        const int keyCode = static_cast<std::int16_t>(take(data, size, 2));
        const std::optional<Key> key = decodeKeyCode(keyCode, modified);
        if (key && !wellFormed(*key)) __builtin_trap();
        // A code the terminal never delivers matches nothing, whatever the table says.
        if (keyCode < 0 && key) __builtin_trap();
        if (key != decodeKeyCode(keyCode, modified)) __builtin_trap();

        const auto ch = static_cast<char32_t>(take(data, size, 4));
        const std::optional<Key> typed = decodeCharacter(ch);
        if (ch == 0) {
            // Ctrl-Space: a key without a character code.
            if (typed != extendedKey(scan::unassigned)) __builtin_trap();
            continue;
        }
        if (!typed) {
            // Only characters the code page's upper half lacks are dropped.
            if (ch > 0 && ch < 128) __builtin_trap();
            continue;
        }
        if (typed->scan != 0 || typed->code == 0) __builtin_trap();
        if (ch == 127) {
            if (typed->code != 8) __builtin_trap();
        } else if (ch < 127) {
            if (typed->code != ch) __builtin_trap();
        } else {
            // Above ASCII: an upper-half code that shows the typed character.
            if (typed->code < 128 || cp437ToUnicode(typed->code) != ch) __builtin_trap();
        }
    }
    return 0;
}
