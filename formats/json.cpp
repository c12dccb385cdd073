/*
 * Writes JSON onto a stream as calls arrive and reads JSON text back into json_item trees.
 * json_writer keeps one flag per open object or array telling whether it holds a value yet, plus
 * whether a key was just written. From these, before_value and key place commas without looking
 * back at the output. Calls must nest as the document does and end with finish. The reader is a
 * recursive descent over a borrowed string that keeps only its position.
 */
#include "formats/json.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

// The length of the UTF-8 sequence that starts at text[i], or 0 when it is not one.
size_t utf8_length(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned smallest = 0;
    // Leads 0xc0 and 0xc1 could only start overlong two-byte forms, and leads above 0xf4 only
    // values past U+10FFFF, so both are refused here; ASCII never reaches this function.
    if (lead >= 0xc2 && lead <= 0xdf) length = 2, smallest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef) length = 3, smallest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4) length = 4, smallest = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    // The lead's payload bits: 0x7f >> 2 is 0x1f, then 0x0f, then 0x07. For "é", bytes c3 a9, code
    // is 0x03 and then (0x03 << 6) | 0x29 = 0xe9, at least 0x80, so the length is 2.
    unsigned code = lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xc0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3f);
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // An overlong form such as e0 80 80 decodes to 0, below 0x800, and is refused like a
    // surrogate.
    return code < smallest || code > 0x10ffff || surrogate ? 0 : length;
}

}  // namespace

std::string json_string(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = utf8_length(text, i);
            quoted += length ? text.substr(i, length) : "\\ufffd";
            // An invalid byte becomes one U+FFFD and only that byte is skipped, so the next byte
            // is tried as a new sequence start.
            i += length ? length : 1;
            continue;
        }
        if (c == '"') quoted += "\\\"";
        else if (c == '\\') quoted += "\\\\";
        else if (c == '\n') quoted += "\\n";
        else if (c == '\t') quoted += "\\t";
        else if (c < 0x20 || c == 0x7f) quoted += std::string("\\u00") + hex[c >> 4] + hex[c & 15];
        else quoted += static_cast<char>(c);
        ++i;
    }
    return quoted + "\"";
}

void json_writer::before_value() {
    // The key already wrote the comma and colon, so its value writes nothing before itself.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // At top level nothing is separated; inside a container the first value sets the flag, so each
    // later value is preceded by a comma.
    if (!has_member_.empty()) {
        if (has_member_.back()) out_ << ",";
        has_member_.back() = true;
    }
}

json_writer& json_writer::begin_object() {
    before_value();
    out_ << "{";
    has_member_.push_back(false);
    return *this;
}

json_writer& json_writer::end_object() {
    assert(!has_member_.empty() && !after_key_);
    has_member_.pop_back();
    out_ << "}";
    return *this;
}

json_writer& json_writer::begin_array() {
    before_value();
    out_ << "[";
    has_member_.push_back(false);
    return *this;
}

json_writer& json_writer::end_array() {
    assert(!has_member_.empty());
    has_member_.pop_back();
    out_ << "]";
    return *this;
}

json_writer& json_writer::key(const std::string& name) {
    assert(!has_member_.empty() && !after_key_);
    // Keys place their own comma and set after_key_, which makes the next before_value return at
    // once.
    if (has_member_.back()) out_ << ",";
    has_member_.back() = true;
    out_ << json_string(name) << ":";
    after_key_ = true;
    return *this;
}

json_writer& json_writer::value(const std::string& text) {
    before_value();
    out_ << json_string(text);
    return *this;
}

json_writer& json_writer::value(long long number) {
    before_value();
    out_ << number;
    return *this;
}

json_writer& json_writer::value(double number, int decimals) {
    // JSON has no form for infinity or NaN. "%.*f" writes exactly decimals digits: 2.5 with 3
    // gives 2.500.
    assert(std::isfinite(number));
    before_value();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    out_ << text;
    return *this;
}

json_writer& json_writer::value(bool truth) {
    before_value();
    out_ << (truth ? "true" : "false");
    return *this;
}

json_writer& json_writer::null() {
    before_value();
    out_ << "null";
    return *this;
}

void json_writer::finish() {
    // Every container must be closed and no key left waiting for its value before the line end.
    assert(has_member_.empty() && !after_key_);
    out_ << "\n";
}

namespace {

class reader {
public:
    explicit reader(const std::string& text) : text_(text) {}
    bool read(json_item& v) {
        // Only whitespace may follow the value; "1 2" is refused.
        if (!parse(v, 0)) return false;
        space();
        return at_ == text_.size();
    }

private:
    void space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) at_++;
    }
    bool word(const char* w) {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0) return false;
        at_ += s.size();
        return true;
    }
    bool parse_string(std::string& out) {
        // A string that runs to the end without a closing quote makes the final test false.
        if (text_[at_++] != '"') return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                c = text_[at_++];
                // After a backslash, a quote, backslash or slash is kept as that character; \n and
                // \t are translated.
                if (c == 'u') {  // names only: an escaped character is kept as '?'
                    at_ += 4;
                    c = '?';
                } else if (c == 'n') {
                    c = '\n';
                } else if (c == 't') {
                    c = '\t';
                }
            }
            out += c;
        }
        return at_++ < text_.size();
    }
    bool parse(json_item& v, int depth) {
        space();
        // Depth 0 is the outermost value; any item deeper than 16 fails the whole read.
        if (at_ >= text_.size() || depth > 16) return false;
        const char c = text_[at_];
        if (c == '{') {
            v.kind = json_item::object;
            at_++;
            space();
            if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
            for (;;) {
                space();
                std::string key;
                if (at_ >= text_.size() || !parse_string(key)) return false;
                space();
                if (at_ >= text_.size() || text_[at_++] != ':' || !parse(v.members[key], depth + 1)) return false;
                space();
                if (at_ >= text_.size()) return false;
                if (text_[at_] == '}') return ++at_, true;
                // Anything but ',' or '}' after a member fails, so {"a":1 "b":2} is refused.
                if (text_[at_++] != ',') return false;
            }
        }
        if (c == '[') {
            v.kind = json_item::array;
            at_++;
            space();
            if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
            for (;;) {
                v.items.emplace_back();
                if (!parse(v.items.back(), depth + 1)) return false;
                space();
                if (at_ >= text_.size()) return false;
                if (text_[at_] == ']') return ++at_, true;
                if (text_[at_++] != ',') return false;
            }
        }
        if (c == '"') {
            v.kind = json_item::string;
            return parse_string(v.text);
        }
        if (word("true") || word("false")) {
            v.kind = json_item::boolean;
            // word has moved at_ past the word, whose last two letters are "ue" for true and "se"
            // for false, so count is 1 only for true.
            v.count = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return true;
        }
        // kind is not set: null relies on the item being fresh, as members[key] and emplace_back
        // make it.
        if (word("null")) return true;
        size_t used = 0;
        try {
            // stod looks at no more than the next 32 characters and reports how many it used; text
            // it cannot read throws and fails the parse.
            v.count = std::stod(text_.substr(at_, 32), &used);
        } catch (const std::exception&) {
            return false;
        }
        v.kind = json_item::number;
        at_ += used;
        return true;
    }
    // A reference: the text must outlive the reader, as it does within read_json.
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

bool read_json(const std::string& text, json_item& v) {
    return reader(text).read(v);
}
