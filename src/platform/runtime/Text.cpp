/*
 * Turns outside text into something a terminal can show safely. printableText walks the bytes and
 * asks printableSequence whether a well-formed printable UTF-8 character starts there. If one
 * does, the whole character is copied; if not, appendEscaped escapes that single byte. Each copied
 * character or escaped byte counts once toward the limit.
 */
#include "platform/runtime/Text.h"

namespace platform {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void appendEscaped(std::string& shown, unsigned char byte) {
    switch (byte) {
    case '\n':
        shown += "\\n";
        return;
    case '\r':
        shown += "\\r";
        return;
    case '\t':
        shown += "\\t";
        return;
    default:
        // Any other byte becomes two lowercase hex digits, high nibble first; for example 0x1B
        // gives "\x1b".
        shown += "\\x";
        shown += HexDigits[byte >> 4];
        shown += HexDigits[byte & 0xF];
    }
}

// The length of the well-formed UTF-8 sequence at the start of `text` that stands for a printable
// character, or 0: C1 control characters (U+0080 to U+009F) count as not printable.
std::size_t printableSequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        // Second bytes 0x80 to 0x9F after 0xC2 are the C1 controls, so they give 0 and are escaped
        // byte by byte.
        if (lead == 0xC2)
            low = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // These bounds reject overlong forms after 0xE0 and surrogates after 0xED.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size check comes before any continuation byte is read, so a cut-off sequence gives 0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::string printableText(std::string_view text, std::size_t limit) {
    std::string shown;
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size() && characters < limit) {
        const std::size_t length = printableSequence(text.substr(at));
        if (length == 0) {
            appendEscaped(shown, static_cast<unsigned char>(text[at]));
            at += 1;
        } else {
            shown.append(text.substr(at, length));
            at += length;
        }
        ++characters;
    }
    // This is reached only when the limit stopped the loop. For example, 200 ASCII bytes with
    // limit 80 give 80 characters and "... (200 bytes)".
    if (at < text.size())
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

} // namespace platform
