/*
 * Makes user-given names fit for three uses. shown_name serves messages, writing invalid bytes and
 * code points that steer a terminal or reorder text as escapes, and cutting long names.
 * comment_name serves the inside of a C block comment. c_identifier_of builds a C identifier from
 * ASCII letters and digits, falling back to "sbox_" and hex; is_c_identifier decides whether the
 * result stands as is or takes the "sbox_" prefix.
 */
#include "formats/names.h"

#include <set>

namespace {

// The UTF-8 sequence that starts at text[i]: its length, and its code point in *code; 0 when
// the bytes there are not one (overlong forms and surrogates included).
size_t utf8_sequence(const std::string& text, size_t i, unsigned* code) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned smallest = 0;
    // ASCII is accepted here, as a one-byte sequence whose code is the byte itself.
    if (lead < 0x80) length = 1, smallest = 0;
    else if (lead >= 0xc2 && lead <= 0xdf) length = 2, smallest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef) length = 3, smallest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4) length = 4, smallest = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    // For f0 9f 98 80 the lead gives 0 and the continuation bytes build 0x1f600, within range, so
    // 4 is returned.
    unsigned value = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xc0) != 0x80) return 0;
        value = (value << 6) | (c & 0x3f);
    }
    const bool surrogate = value >= 0xd800 && value <= 0xdfff;
    if (value < smallest || value > 0x10ffff || surrogate) return 0;
    *code = value;
    return length;
}

// Code points that steer a terminal or reorder the text around them rather than show.
bool is_control(unsigned code) {
    // C0 and C1 controls with DEL, the Arabic letter mark, the left-to-right and right-to-left
    // marks, line and paragraph separators with bidirectional embeddings and overrides, and
    // bidirectional isolates.
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x61c || code == 0x200e || code == 0x200f ||
           (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

std::string hex_digits(unsigned value, int digits) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // Most significant digit first, zero-padded: 0x1b with 4 digits gives "001b".
    for (int k = digits - 1; k >= 0; --k) text += hex[(value >> (4 * k)) & 15];
    return text;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Upper-case names that end as <stdint.h>'s macros do (INT8_MAX, UINT64_C, SIZE_WIDTH, ...).
bool is_limit_macro_shape(const std::string& s) {
    for (char c : s)
        if (!(c >= 'A' && c <= 'Z') && !is_ascii_digit(c) && c != '_') return false;
    // Only upper-case letters, digits and underscores pass the loop, so "my_MAX" is not refused
    // here.
    return ends_with(s, "_MIN") || ends_with(s, "_MAX") || ends_with(s, "_C") || ends_with(s, "_WIDTH");
}

// Caps the characters c_identifier_of collects, underscores included, before any "sbox_" prefix.
const size_t longest_identifier = 48;

}  // namespace

std::string shown_name(const std::string& name, size_t most) {
    std::string shown;
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++characters) {
        // Checked only while more of the name remains: with most 3, "abcd" shows "abc..." and
        // "abc" shows "abc". Characters are code points, and an invalid byte counts as one.
        if (characters == most) return shown + "...";
        unsigned code = 0;
        const size_t length = utf8_sequence(name, i, &code);
        if (length == 0) {
            // An invalid byte shows as \x and two hex digits: 0xff as \xff.
            shown += "\\x" + hex_digits(static_cast<unsigned char>(name[i]), 2);
            ++i;
            continue;
        }
        if (code == '\t') shown += "\\t";
        else if (code == '\r') shown += "\\r";
        else if (code == '\n') shown += "\\n";
        else if (is_control(code)) shown += code < 0x80 ? "\\x" + hex_digits(code, 2) : "\\u" + hex_digits(code, 4);
        else shown += name.substr(i, length);
        i += length;
    }
    return shown;
}

std::string comment_name(const std::string& name) {
    std::string text = shown_name(name), kept;
    for (char c : text) {
        if (!kept.empty() && ((kept.back() == '*' && c == '/') || (kept.back() == '/' && c == '*'))) kept += ' ';
        kept += c;
    }
    return kept;
}

bool is_c_identifier(const std::string& s) {
    static const std::set<std::string> reserved = {
        // C89 to C23
        "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern",
        "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short",
        "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile",
        "while", "alignas", "alignof", "bool", "constexpr", "false", "nullptr", "static_assert", "thread_local",
        "true", "typeof", "typeof_unqual",
        // GNU C, and the macros GCC predefines in its GNU dialects
        "asm", "linux", "unix", "i386",
        // a function of two words would clash with the program's entry
        "main"};
    if (s.empty() || is_ascii_digit(s[0])) return false;
    // Refuses the names reserved for the implementation: a lone "_", or "_" followed by "_" or an
    // upper-case letter.
    if (s[0] == '_' && (s.size() == 1 || s[1] == '_' || (s[1] >= 'A' && s[1] <= 'Z'))) return false;
    for (char c : s)
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
    // Also refused are names ending in "_t", the suffix POSIX reserves for types, and limit-macro
    // shapes.
    return !reserved.count(s) && !ends_with(s, "_t") && !is_limit_macro_shape(s);
}

std::string c_identifier_of(const std::string& name, const std::string& hex) {
    if (name.empty() || name == hex) return "sbox_" + hex;
    std::string id;
    for (char c : name) {
        if (id.size() == longest_identifier) break;
        if (is_ascii_letter(c) || is_ascii_digit(c)) id += c;
        else if (!id.empty() && id.back() != '_') id += '_';
    }
    while (!id.empty() && id.back() == '_') id.pop_back();
    if (id.empty()) return "sbox_" + hex;
    // A keyword or leading digit keeps the kept letters behind the prefix: "int" becomes
    // "sbox_int", "2x" becomes "sbox_2x".
    return is_c_identifier(id) ? id : "sbox_" + id;
}
