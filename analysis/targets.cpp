// Target lists for the search from S-boxes and their variants, and whether the loader can hold them.
#include "analysis/targets.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "classes/quikfnd3.h"
#include "sbox/permute.h"
#include "formats/tool.h"

namespace {

using coordinate_set = std::array<unsigned short, 4>;

// The four coordinate words of an S-box, ascending.
coordinate_set coordinates_of(const Sbox& s) {
    // The sort turns the words into an unordered set. Two variants whose words are the same four
    // in another order give one key, which is how target_variants drops repeats.
    coordinate_set w = {bits_to_word(s.b[0]), bits_to_word(s.b[1]), bits_to_word(s.b[2]), bits_to_word(s.b[3])};
    std::sort(w.begin(), w.end());
    return w;
}

// XORs every output value with e. For example, S(x) = 9 with e = 3 becomes 10, and e = 0 leaves
// the values as they are.
Sbox with_output_xor(const Sbox& s, int e) {
    int values[16];
    for (int x = 0; x < 16; ++x) values[x] = s.n[x] ^ e;
    return Sbox(values);
}

// Callers pass only a count above its capacity, since the subtraction is unsigned. For example,
// count 2712 with capacity 2680 reads "32 over".
std::string over(const char* what, size_t count, size_t capacity) {
    return std::string("too many ") + what + ": " + std::to_string(count) + " (capacity " +
           std::to_string(capacity) + ", " + std::to_string(count - capacity) + " over)";
}

}  // namespace

// With every option on, each S-box gives up to 2 * 24 * 16 * 16 = 12288 variants. Repeats are
// dropped across the whole input, not only within one S-box.
std::vector<Sbox> target_variants(const std::vector<sourced_sbox>& sboxes, const variant_options& o) {
    std::vector<Sbox> list;
    std::set<coordinate_set> seen;
    for (const sourced_sbox& source : sboxes) {
        const Sbox s = make_sbox(source.values);
        std::vector<Sbox> bases = {s};
        // The inverse is a second base and goes through the same permutations and constants as S.
        if (o.inverse) bases.push_back(s.inverse());
        for (const Sbox& base : bases)
            for (int k = 0; k < (o.perms ? 24 : 1); ++k)
                for (int c = 0; c < (o.in_xor ? 16 : 1); ++c)
                    for (int e = 0; e < (o.out_xor ? 16 : 1); ++e) {
                        // The input permutation and constant come from permuteSB4, and the output
                        // constant is applied last.
                        const Sbox t = with_output_xor(permuteSB4(base, k, c), e);
                        // insert reports false when the coordinate set is already present. Only
                        // the first variant with that set is kept, so the list follows the loop
                        // order.
                        if (seen.insert(coordinates_of(t)).second) list.push_back(t);
                    }
    }
    return list;
}

// An empty list gives all four counts as zero. Because the words come sorted, each triple is
// stored in ascending order, so the same three words from different S-boxes count once.
list_counts count_list(const std::vector<Sbox>& list) {
    std::set<unsigned short> components, smallest;
    std::set<std::array<unsigned short, 3>> triples;
    for (const Sbox& s : list) {
        const coordinate_set w = coordinates_of(s);
        components.insert(w.begin(), w.end());
        // After the sort, w[0] is the smallest word, which is what a run is keyed by.
        smallest.insert(w[0]);
        triples.insert({w[0], w[1], w[2]});
        triples.insert({w[0], w[1], w[3]});
        triples.insert({w[0], w[2], w[3]});
        triples.insert({w[1], w[2], w[3]});
    }
    list_counts counts;
    counts.records = list.size();
    counts.components = components.size();
    counts.triples = triples.size();
    counts.runs = smallest.size();
    return counts;
}

// Each capacity is checked on its own, so several faults can be reported at once.
std::string capacity_faults(const list_counts& counts) {
    std::vector<std::string> faults;
    if (counts.records > sb2_capacity) faults.push_back(over("records", counts.records, sb2_capacity));
    if (counts.components > component_capacity)
        faults.push_back(over("components", counts.components, component_capacity));
    if (counts.triples > triple_capacity) faults.push_back(over("triples", counts.triples, triple_capacity));
    if (counts.runs > run_capacity)
        faults.push_back(over("runs of rows sharing their smallest word", counts.runs, run_capacity));
    std::string text;
    // "; " goes only between faults, never before the first.
    for (const std::string& f : faults) text += (text.empty() ? "" : "; ") + f;
    return text;
}

// Words may repeat, as in "perms,perms". An unknown or empty word stops the loop, as with "perms,"
// or "none,perms", and leads to the usage error.
variant_options read_variants(const std::string& text) {
    variant_options v;
    if (text == "none") return v;
    const std::pair<const char*, bool*> words[] = {
        {"inverse", &v.inverse}, {"perms", &v.perms}, {"in-xor", &v.in_xor}, {"out-xor", &v.out_xor}};
    size_t start = 0;
    for (bool known = true; known;) {
        const size_t comma = text.find(',', start);
        const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        known = false;
        for (const auto& [name, flag] : words)
            if (word == name) known = *flag = true;
        // A known word with no comma after it is the last one, so the text is fully read.
        if (known && comma == std::string::npos) return v;
        start = comma + 1;
    }
    usage_error("--variants takes none, or some of inverse, perms, in-xor and out-xor separated by commas, not \"" +
                printable(text) + "\"");
}

// Words come out in a fixed order whatever order they were read in. Reading the result back with
// read_variants gives the same options, and all off gives "none".
std::string variants_text(const variant_options& v) {
    std::string text;
    const std::pair<bool, const char*> words[] = {
        {v.inverse, "inverse"}, {v.perms, "perms"}, {v.in_xor, "in-xor"}, {v.out_xor, "out-xor"}};
    for (const auto& [on, word] : words)
        if (on) text += (text.empty() ? "" : ",") + std::string(word);
    return text.empty() ? "none" : text;
}

// Unlike coordinates_of, the words stay in bit order. For example, S(3) = 0101 sets bit 3 of words
// 0 and 2.
std::array<uint16_t, 4> coordinate_words(const Sbox& s) {
    std::array<uint16_t, 4> words{};
    for (int i = 0; i < 4; i++)
        for (int x = 0; x < 16; x++) words[i] = static_cast<uint16_t>(words[i] | (s.n[x] >> i & 1) << x);
    return words;
}
