#include "find/find_proofs.h"

#include <cctype>
#include <map>
#include <memory>

#include "foundation/whole_file.h"
#include "formats/input_file.h"
#include "formats/tool.h"
#include "prove/machine.h"

namespace {

// A JSON value, as far as prove.json needs: objects, arrays, strings, numbers, true, false, null.
struct value {
    enum kind_type { null, boolean, number, string, array, object } kind = null;
    double count = 0;
    std::string text;
    std::vector<value> items;
    std::map<std::string, value> members;
    const value* at(const std::string& key) const {
        const auto found = members.find(key);
        return found == members.end() ? nullptr : &found->second;
    }
};

class reader {
public:
    explicit reader(const std::string& text) : text_(text) {}
    bool read(value& v) {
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
        if (text_[at_++] != '"') return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                c = text_[at_++];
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
    bool parse(value& v, int depth) {
        space();
        if (at_ >= text_.size() || depth > 16) return false;
        const char c = text_[at_];
        if (c == '{') {
            v.kind = value::object;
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
                if (text_[at_++] != ',') return false;
            }
        }
        if (c == '[') {
            v.kind = value::array;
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
            v.kind = value::string;
            return parse_string(v.text);
        }
        if (word("true") || word("false")) {
            v.kind = value::boolean;
            v.count = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return true;
        }
        if (word("null")) return true;
        size_t used = 0;
        try {
            v.count = std::stod(text_.substr(at_, 32), &used);
        } catch (const std::exception&) {
            return false;
        }
        v.kind = value::number;
        at_ += used;
        return true;
    }
    const std::string& text_;
    size_t at_ = 0;
};

// Whether the program of an entry (instruction texts, as prove writes them) computes the S-box
// or one of the variants proved, on the prover's machine.
bool computes_variant(const value& program, const sbox_values& sbox, const variant_options& proved) {
    prove::machine_state m = prove::start_state();
    for (const value& text : program.items) {
        prove::instruction x{};
        if (text.kind != value::string || !prove::parse_instruction(text.text, x) || !prove::is_valid(x, m)) return false;
        prove::execute(x, m);
    }
    sourced_sbox named;
    named.values = sbox;
    for (const Sbox& t : target_variants({named}, proved)) {
        prove::coordinate_set words{};
        for (int i = 0; i < 4; i++)
            for (int x = 0; x < 16; x++) words[i] = static_cast<uint16_t>(words[i] | (t.n[x] >> i & 1) << x);
        if (prove::holds(m, words)) return true;
    }
    return false;
}

}  // namespace

std::string proofs_file(const std::string& dir) {
    return dir + "/prove.json";
}

std::vector<proven_bounds> read_proofs(const std::string& dir, const find_definition& d) {
    const std::string path = proofs_file(dir);
    bool exists = false;
    const std::string text = read_if_present(path, &exists);
    if (!exists) data_error("--proofs: " + printable(path) + " is missing: give the --dir of a sbtool prove");
    value root;
    const value *variants = nullptr, *sboxes = nullptr;
    if (!reader(text).read(root) || !(variants = root.at("variants")) || variants->kind != value::string ||
        !(sboxes = root.at("sboxes")) || sboxes->kind != value::array)
        data_error("--proofs: " + printable(path) + " is not the prove.json of sbtool prove");
    variant_options proved;
    try {
        proved = read_variants(variants->text);
    } catch (const tool_error&) {
        data_error("--proofs: " + printable(path) + " names unknown variants \"" + printable(variants->text) + "\"");
    }
    std::vector<proven_bounds> bounds(d.named.size());
    // Input-bit permutations the find counts need a bound that counted them too.
    if (d.variants.perms && !proved.perms) return bounds;
    for (const value& entry : sboxes->items) {
        const value* sbox = entry.at("sbox");
        const value* bound = entry.at("lower_bound");
        if (!sbox || sbox->kind != value::string || !bound || bound->kind != value::number)
            data_error("--proofs: " + printable(path) + " is not the prove.json of sbtool prove");
        sbox_values proved_sbox;
        try {
            proved_sbox = parse_sbox_text(sbox->text, path, true);
        } catch (const tool_error&) {
            data_error("--proofs: " + printable(path) + " holds an S-box that is not a bijection");
        }
        const std::string of = "--proofs: " + printable(path) + " is refused: S-box " + hex_text(proved_sbox);
        if (bound->count != static_cast<int>(bound->count) || bound->count < 0 || bound->count > 65)
            data_error(of + " has a lower bound that no proof gives; prove it again");
        const int b = static_cast<int>(bound->count);
        // A program kept beside the bound is run: it must compute the S-box (or a variant proved)
        // in exactly the bound's instructions, else the file contradicts itself.
        const value* program = entry.at("program");
        if (program && program->kind == value::array &&
            (static_cast<int>(program->items.size()) != b || !computes_variant(*program, proved_sbox, proved)))
            data_error(of + " keeps a program that does not compute it in " + std::to_string(b) +
                       " instructions; prove it again");
        for (size_t i = 0; i < d.named.size(); i++) {
            const sbox_values& s = d.named[i].values;
            const sbox_values inverse = inverse_of(s);
            if (proved_sbox == s || (proved.inverse && proved_sbox == inverse))
                bounds[i].direct = std::max(bounds[i].direct, b);
            if (proved_sbox == inverse || (proved.inverse && proved_sbox == s))
                bounds[i].inverse = std::max(bounds[i].inverse, b);
        }
    }
    return bounds;
}
