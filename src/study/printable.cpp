/*
 * Copies text while replacing what a terminal might act on with visible escapes. Printable ASCII
 * and well-formed UTF-8 sequences pass unchanged, and the remaining bytes are escaped singly. The
 * escapes consist of printable ASCII themselves, which is why a second pass changes nothing.
 */
#include "study/printable.hpp"

namespace cellsim::study {

namespace {

void hex_escape(std::string& out, unsigned char c)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// The length of the UTF-8 sequence that starts at text[i], or 0 when none
// does there or it is a C1 control (U+0080..U+009F).
std::size_t utf8_length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(text[k])); };
    const unsigned c = byte(i);
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
    // The narrowed second byte excludes U+0080..U+009F here. For E0 and F0 below it excludes
    // overlong forms; the lead bytes C0 and C1, which could only start overlong forms, fall
    // through to 0.
    if (c == 0xC2)
        n = 2, lo = 0xA0;
    else if (c >= 0xC3 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c == 0xED)
        n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF)
        n = 3;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;  // nothing beyond U+10FFFF
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else
        return 0;
    // The length test comes first so that byte(i + 1) is not read past the end of a truncated
    // sequence.
    if (i + n > text.size() || byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

}  // namespace

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t n = utf8_length(text, i); n > 0) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
        }
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: hex_escape(out, c);
        }
        // Step over one byte only, so the next is tried as a start of its own: C2 9B becomes
        // \xc2\x9b, and C2 followed by A becomes \xc2A.
        ++i;
    }
    return out;
}

}  // namespace cellsim::study
