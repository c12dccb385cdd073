// Loading the S-box lists and building the class tables, with the self-checks that prove
// every invariant the lookups rely on.
//
// The target lists are user input and are checked where they enter. Each fault ends the load
// with status 1 and one line naming the file and the record (counted from 1 in its file):
//
//   "<file>: cannot be opened\n"
//   "<file>: record <r>: \"<token>\" is not a number\n"
//   "<file>: record <r>: a value cannot be read as a number\n"
//        (every token looks like a number, yet the reader failed on one of them)
//   "<file>: record <r>: not a permutation of 0..15 (value <v> out of range)\n"
//   "<file>: record <r>: not a permutation of 0..15 (value <v> repeated)\n"
//   "<file>: record <r>: more than <36900 or 30800> records\n"
//   "<file>: record <r>: more than 2680 components\n"
//   "<file>: record <r>: more than 250000 triples\n"
//
// Values are shown as read, modulo 65536 (-1 shows as 65535); a token is shown up to 20
// characters, anything but a printable character as '?'. A record cut short by the end of the
// file is dropped without a message. Two records with the same coordinate set are not an input
// fault here: the sort check reports them ("Bad sc4 at ").
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "classes/quikfnd3.h"
#include "include/sboxsearch.h"
#include "sbox/sbox.h"


namespace {

// Every run of sc4 rows starts with a different component, so the runs never outnumber the
// components and the run capacity cannot be reached.
static_assert(component_capacity <= run_capacity, "runs are bounded by the components");

// Scratch for sorting: projections with their row.
struct ProjectedRow {
    uint64_t triple;
    int row;
};

// Every record adds at most four triples, so a list within its record capacity keeps the
// triples within theirs.
static_assert(4 * sb2_capacity <= triple_capacity, "the triples of a full list fit sb3");

// Pure helpers that read no state.
// One load of the lists: the scratch it works in (a few megabytes, on the heap while the load
// runs) and its phases, which build the class tables.
struct list_loader {
    // The tables the load builds.
    class_tables* t = nullptr;
    // Coordinate words of the records read from the list, in file order.
    unsigned short a_words[sb2_capacity][4];
    unsigned acnt;
    // The path the list is read from, and its name in messages ("sb2.txt").
    std::string sb2_path;
    std::string sb2_name;
    Sbox record_buffer;

    // The four partial triple lists: sc4 row numbers, one representative per distinct projection.
    int sb3p[4][sbox_capacity];
    unsigned sb3pcnt[4];

    // Scratch for sorting: rows packed into one number each, and projections with their row.
    uint64_t row_keys[sbox_capacity];
    ProjectedRow projected[sbox_capacity];

    // Ends the load at its first fault, with the message and exit status prgs1 gives it.
    [[noreturn]] void fail(const std::string& message, int status) { throw sboxsearch::error(status, message); }

    // "sb2.txt: record 3: " (or the list's own name) for the record behind load row i.
    std::string record_prefix(unsigned i) {
        return sb2_name + ": record " + std::to_string(i + 1) + ": ";
    }

    // Three words as one number ordered like the triples.
    uint64_t pack3(unsigned short a, unsigned short b, unsigned short c) {
        return (uint64_t(a) << 32) | (uint64_t(b) << 16) | c;
    }

    // The triple of an ascending row that omits word 3 - order (order 0 omits w3, 3 omits w0).
    uint64_t projection(const unsigned short* w, int order) {
        switch (order) {
        case 0: return pack3(w[0], w[1], w[2]);
        case 1: return pack3(w[0], w[1], w[3]);
        case 2: return pack3(w[0], w[2], w[3]);
        default: return pack3(w[1], w[2], w[3]);
        }
    }

    // ---- Phase 1: reading ----

    // The token shown in a message: at most 20 characters, non-printable ones as '?'.
    std::string shown_token(const std::string& token) {
        std::string shown;
        for (size_t k = 0; k < token.size() && k < 20; ++k)
            shown += std::isgraph(static_cast<unsigned char>(token[k])) ? token[k] : '?';
        return token.size() > 20 ? shown + "..." : shown;
    }

    // Whether the token is an optionally signed decimal number.
    bool is_number_token(const std::string& token) {
        size_t k = (token[0] == '+' || token[0] == '-') ? 1 : 0;
        if (k == token.size()) return false;
        for (; k < token.size(); ++k)
            if (!std::isdigit(static_cast<unsigned char>(token[k]))) return false;
        return true;
    }

    // Message for a record that could not be read: names the first of its sixteen tokens that
    // is not a number.
    std::string not_a_number(std::istream& in, std::streamoff start, const std::string& where) {
        in.clear();
        in.seekg(start);
        std::string token;
        std::istream& tokens = in;
        for (int k = 0; k < 16 && tokens >> token; ++k)
            if (!is_number_token(token)) return where + "\"" + shown_token(token) + "\" is not a number\n";
        return where + "a value cannot be read as a number\n";
    }

    // Empty when the sixteen values are a permutation of 0..15, else what is wrong.
    std::string permutation_fault(const unsigned short* n) {
        unsigned seen = 0;
        for (int x = 0; x < 16; ++x) {
            if (n[x] > 15) return "value " + std::to_string(n[x]) + " out of range";
            if (seen & (1u << n[x])) return "value " + std::to_string(n[x]) + " repeated";
            seen |= 1u << n[x];
        }
        return "";
    }

    // Reads records from the file into words until the end; a record cut short by the end is
    // dropped. The file is read as a stream, so its size does not matter.
    void read_records(std::istream& in, const std::string& name, unsigned short (*words)[4],
                      unsigned capacity, unsigned& count) {
        for (;;) {
            std::streamoff start = in.tellg();
            in >> record_buffer;
            if (in.fail() && in.eof()) return;
            auto where = [&] { return name + ": record " + std::to_string(count + 1) + ": "; };
            if (in.bad()) fail(name + ": cannot be read\n", 1);
            if (in.fail()) fail(not_a_number(in, start, where()), 1);
            std::string wrong = permutation_fault(record_buffer.n);
            if (!wrong.empty()) fail(where() + "not a permutation of 0..15 (" + wrong + ")\n", 1);
            if (count == capacity)
                fail(where() + "more than " + std::to_string(capacity) + " records\n", 1);
            for (int k = 0; k < 4; ++k) words[count][k] = bits_to_word(record_buffer.b[k]);
            ++count;
        }
    }

    // Announces, opens, reads and closes the list; then announces the second list, "sb3.txt",
    // which the search never reads: it is opened and closed, and may be missing.
    void read_lists(std::ostream& out) {
        out << "reading " << sb2_name << "\n";
        acnt = 0;
        {
            std::ifstream file(sb2_path);
            std::error_code ignored;
            if (!file || std::filesystem::is_directory(sb2_path, ignored)) fail(sb2_name + ": cannot be opened\n", 1);
            read_records(file, sb2_name, a_words, sb2_capacity, acnt);
        }
        out << "reading sb3.txt\n";
        std::ifstream unread("sb3.txt");
    }

    // ---- Phase 2: component index and pair map ----

    // Clears every table and the triple set. Every lmark range starts as absent ({-1, 0}), so
    // nothing of an earlier load is found and lookups answer absent until the ranges are built.
    void reset_tables() {
        std::fill(t->valid, t->valid + 65536, -1);
        std::fill(t->component_bits, t->component_bits + 1024, 0);
        for (pair_list_type& entry : t->list) {
            std::fill(entry.l, entry.l + 170, 0);
            entry.v = -1;
        }
        for (unsigned c = 0; c < component_capacity; ++c) {
            t->lmark4[c][0] = t->lmark3[c][0] = -1;
            t->lmark4[c][1] = t->lmark3[c][1] = 0;
        }
        std::memset(t->sb4, 0, sizeof t->sb4);
        std::memset(t->sc4, 0, sizeof t->sc4);
        std::memset(t->sb3, 0, sizeof t->sb3);
        t->lcnt = t->sbcnt = t->sb3cnt = 0;
        std::fill(sb3pcnt, sb3pcnt + 4, 0u);
    }

    // Checks that the S-box with coordinate words w keeps the components within their
    // capacity, before anything of it is stored.
    void fits_capacities(const unsigned short* w) {
        unsigned fresh = 0;
        for (int k = 0; k < 4; ++k) fresh += t->valid[w[k]] == -1;
        if (t->lcnt + fresh > component_capacity)
            fail(record_prefix(t->sbcnt) + "more than 2680 components\n", 1);
    }

    // Appends one S-box as row sbcnt of sb4 and sc4, indexing new components and setting the
    // pair bits of every two of its positions.
    void add_sbox(const unsigned short* w) {
        fits_capacities(w);
        for (int k = 0; k < 4; ++k) {
            t->sb4[t->sbcnt][k] = t->sc4[t->sbcnt][k] = w[k];
            if (t->valid[w[k]] != -1) continue;
            t->list[t->lcnt].v = w[k];
            t->valid[w[k]] = static_cast<int>(t->lcnt++);
            t->component_bits[w[k] >> 6] |= uint64_t(1) << (w[k] & 63);
        }
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                if (j != k) {
                    int d = t->valid[w[k]];
                    t->list[t->valid[w[j]]].l[d >> 4] |= static_cast<unsigned short>(1u << (d & 15));
                }
        ++t->sbcnt;
    }

    // Phase 2: indexes the records of the list.
    void build_index(std::ostream& out) {
        out << acnt << "  0  Setting valid array\n";
        reset_tables();
        for (unsigned i = 0; i < acnt; ++i) add_sbox(a_words[i]);
    }

    // Phase 3: every word of every row is indexed and every pair of a row is in the pair map.
    void check_index() {
        for (unsigned i = 0; i < t->sbcnt; ++i)
            for (int j = 0; j < 4; ++j) {
                int c = t->valid[t->sc4[i][j]];
                if (c == -1) fail("Bad valid table\n", 1);
                for (int k = 0; k < 4; ++k) {
                    int d = t->valid[t->sc4[i][k]];
                    if (k != j && (d == -1 || !((t->list[c].l[d >> 4] >> (d & 15)) & 1)))
                        fail("bad list tables\n", 1);
                }
            }
    }

    // ---- Phases 4 to 7: sc4 ----

    // A row of four words as one number ordered like the rows.
    uint64_t pack4(const unsigned short* w) {
        return (uint64_t(w[0]) << 48) | (uint64_t(w[1]) << 32) | (uint64_t(w[2]) << 16) | w[3];
    }

    // Writes a packed row back into w.
    void unpack4(uint64_t key, unsigned short* w) {
        for (int k = 3; k >= 0; --k, key >>= 16) w[k] = static_cast<unsigned short>(key);
    }

    // The mismatch report for neighbouring sc4 rows j and i.
    std::string sc4_mismatch(unsigned j, unsigned i) {
        std::string text = "Bad sc4 at " + std::to_string(j) + "  " + std::to_string(i) + "\n";
        for (int c = 0; c < 4; ++c)
            text += std::to_string(t->sc4[j][c]) + "  " + std::to_string(t->sc4[i][c]) + "\n";
        return text;
    }

    // Phase 4: every row's words in ascending order.
    void sort_level0(std::ostream& out) {
        out << "Sorting level 0\n";
        for (unsigned i = 0; i < t->sbcnt; ++i) std::sort(t->sc4[i], t->sc4[i] + 4);
    }

    // Phase 5: rows ordered by their first word, then checked.
    void sort_level1(std::ostream& out) {
        out << "Sorting level 1\n";
        for (unsigned i = 0; i < t->sbcnt; ++i) row_keys[i] = pack4(t->sc4[i]);
        std::sort(row_keys, row_keys + t->sbcnt, [](uint64_t x, uint64_t y) { return (x >> 48) < (y >> 48); });
        for (unsigned i = 0; i < t->sbcnt; ++i) unpack4(row_keys[i], t->sc4[i]);
        out << "Verifying sc4 as sorted by item 0\n";
        for (unsigned i = 1; i < t->sbcnt; ++i)
            if (t->sc4[i - 1][0] > t->sc4[i][0]) fail(sc4_mismatch(i - 1, i), 1);
    }

    // lmark entries of the runs of table rows (count of them) that share their first word: the
    // half-open row range of each run at the list index of that word; {-1, 0} for the others.
    template <int width>
    void mark_runs(const unsigned short (*table)[width], unsigned count, int (*lmark)[2]) {
        for (unsigned c = 0; c < t->lcnt; ++c) {
            lmark[c][0] = -1;
            lmark[c][1] = 0;
        }
        for (unsigned start = 0, end; start < count; start = end) {
            for (end = start + 1; end < count && table[end][0] == table[start][0];) ++end;
            int c = t->valid[table[start][0]];
            lmark[c][0] = static_cast<int>(start);
            lmark[c][1] = static_cast<int>(end);
        }
    }

    // Phase 6: rows ordered by (w1, w2, w3) within each run of equal first words, lmark4 set,
    // then every row checked to be strictly greater than the one before.
    void sort_level2(std::ostream& out) {
        out << "Sorting level 2\n";
        for (unsigned start = 0, end; start < t->sbcnt; start = end) {
            for (end = start + 1; end < t->sbcnt && (row_keys[end] >> 48) == (row_keys[start] >> 48);) ++end;
            std::sort(row_keys + start, row_keys + end);
            for (unsigned i = start; i < end; ++i) unpack4(row_keys[i], t->sc4[i]);
        }
        mark_runs<4>(t->sc4, t->sbcnt, t->lmark4);
        out << "Verifying sc4 as sorted\n";
        for (unsigned i = 1; i < t->sbcnt; ++i)
            if (pack4(t->sc4[i - 1]) >= pack4(t->sc4[i])) fail(sc4_mismatch(i - 1, i), 1);
    }

    // Phase 7: every loaded S-box is found in sc4.
    void check_level4() {
        for (unsigned i = 0; i < t->sbcnt; ++i)
            if (!t->check_sb4(t->sb4[i][0], t->sb4[i][1], t->sb4[i][2], t->sb4[i][3]))
                fail("Incomplete sc4 at " + std::to_string(i) + "\n", 1);
    }

    // ---- Phases 8 to 12: the partial triple lists ----

    // Projection of the given order of the sc4 row at position k of partial list `order`.
    uint64_t listed(int order, unsigned k) {
        return projection(t->sc4[sb3p[order][k]], order);
    }

    // Partial list of one order: the distinct projections ascending, each represented by the
    // lowest row holding it, or the highest when take_highest is set.
    void build_partial(int order, bool take_highest) {
        for (unsigned i = 0; i < t->sbcnt; ++i) projected[i] = {projection(t->sc4[i], order), int(i)};
        std::sort(projected, projected + t->sbcnt, [](const ProjectedRow& x, const ProjectedRow& y) {
            return x.triple < y.triple || (x.triple == y.triple && x.row < y.row);
        });
        unsigned n = 0;
        for (unsigned k = 0; k < t->sbcnt; ++k) {
            if (k == 0 || projected[k].triple != projected[k - 1].triple)
                sb3p[order][n++] = projected[k].row;
            else if (take_highest)
                sb3p[order][n - 1] = projected[k].row;
        }
        sb3pcnt[order] = n;
    }

    // Phase 8: lists 1 to 3, each with its heading and count line.
    void build_partials_1_to_3(std::ostream& out) {
        for (int order = 0; order < 3; ++order) {
            out << "Preparing partial sb3 list " << order + 1 << "\n";
            build_partial(order, false);
            out << "sb3 partial " << order + 1 << " cnt " << sb3pcnt[order] << "\n";
        }
    }

    // Position of the first break in the strict ascending order of a partial list, or 0.
    unsigned first_disorder(int order) {
        for (unsigned k = 1; k < sb3pcnt[order]; ++k)
            if (listed(order, k - 1) >= listed(order, k)) return k;
        return 0;
    }

    // Phase 9: lists 1 to 3 are strictly ascending. The messages of lists 2 and 3 carry each
    // other's number.
    void check_partials_1_to_3(std::ostream& out) {
        static const char* const messages[3] = {"Bad sb3 partial 1 at ", "Bad sb3 partial 3 at ",
                                                "Bad sb3 partial 2 at "};
        out << "Checking each partial list 1-3\n";
        for (int order = 0; order < 3; ++order)
            if (unsigned k = first_disorder(order))
                fail(messages[order] + std::to_string(sb3p[order][k - 1]) + "  " +
                                std::to_string(sb3p[order][k]) + "\n",
                            1);
    }

    // The four words of an sc4 row separated by two blanks, with a line end.
    std::string row_text(int row) {
        return std::to_string(t->sc4[row][0]) + "  " + std::to_string(t->sc4[row][1]) + "  " +
               std::to_string(t->sc4[row][2]) + "  " + std::to_string(t->sc4[row][3]) + "\n";
    }

    // Phases 10 and 11: list 4, whose equal triples are represented by the row of the later
    // run, then its order check.
    void build_partial_4(std::ostream& out) {
        out << "Setting sb3 partial table 4\n";
        build_partial(3, true);
        out << "sb3 partial 4 cnt " << sb3pcnt[3] << "\n";
        out << "Checking partial list 4\n";
        unsigned i = first_disorder(3);
        if (i == 0) return;
        int j = sb3p[3][i - 1];
        int k = sb3p[3][i];
        fail("Bad sb3 partial 4 at " + std::to_string(i) + "  " + std::to_string(j) + "  " +
                        std::to_string(k) + "\n" + row_text(j) + row_text(k),
                    1);
    }

    // Whether partial list `order` holds the projection of the row with the given projection:
    // list 1 through a cursor that only moves forward, the others by binary search.
    bool partial_holds(int order, uint64_t wanted, unsigned& cursor) {
        if (order == 0) {
            while (cursor < sb3pcnt[0] && listed(0, cursor) != wanted) ++cursor;
            return cursor < sb3pcnt[0];
        }
        for (unsigned lo = 0, hi = sb3pcnt[order]; lo < hi;) {
            unsigned m = (lo + hi) / 2;
            uint64_t probe = listed(order, m);
            if (probe == wanted) return true;
            if (probe > wanted)
                hi = m;
            else
                lo = m + 1;
        }
        return false;
    }

    // Phase 12: every row's projection is in each partial list; a miss is reported and the
    // load goes on.
    void check_partials_complete(std::ostream& out) {
        static const char* const headings[4] = {
            "Checking partial tables for completeness\n", "Checking partial table 2 for completeness\n",
            "Checking partial table 3 for completeness\n", "Checking partial table 4 for completeness\n"};
        for (int order = 0; order < 4; ++order) {
            out << headings[order];
            unsigned cursor = 0;
            for (unsigned i = 0; i < t->sbcnt; ++i)
                if (!partial_holds(order, projection(t->sc4[i], order), cursor)) {
                    out << "Bad partial table " << order + 1 << "\n";
                    break;
                }
        }
    }

    // ---- Phases 13 to 17: sb3 ----

    // Phase 13: sb3 as the merge of the four ascending partial lists, every triple once.
    void merge_triples(std::ostream& out) {
        out << "Setting sb3 table\n";
        unsigned cursor[4] = {0, 0, 0, 0};
        uint64_t last = 0;
        for (;;) {
            int best = -1;
            uint64_t smallest = 0;
            for (int order = 0; order < 4; ++order) {
                while (cursor[order] < sb3pcnt[order] && listed(order, cursor[order]) <= last) ++cursor[order];
                if (cursor[order] < sb3pcnt[order] && (best < 0 || listed(order, cursor[order]) < smallest)) {
                    best = order;
                    smallest = listed(order, cursor[order]);
                }
            }
            if (best < 0) break;
            // Within capacity: see the static_assert at the top.
            for (int k = 2; k >= 0; --k) t->sb3[t->sb3cnt][k] = static_cast<unsigned short>(smallest >> (16 * (2 - k)));
            ++t->sb3cnt;
            last = smallest;
        }
        out << "sb3 cnt " << t->sb3cnt << "\n";
    }

    // The three words of an sb3 entry separated by two blanks, with a line end.
    std::string triple_text(unsigned e) {
        return std::to_string(t->sb3[e][0]) + "  " + std::to_string(t->sb3[e][1]) + "  " +
               std::to_string(t->sb3[e][2]) + "\n";
    }

    // Phases 14 and 15: sb3 strictly ascending, then lmark3.
    void check_triples(std::ostream& out) {
        out << "Checking sb3 list\n";
        for (unsigned i = 1; i < t->sb3cnt; ++i)
            if (pack3(t->sb3[i - 1][0], t->sb3[i - 1][1], t->sb3[i - 1][2]) >= pack3(t->sb3[i][0], t->sb3[i][1], t->sb3[i][2]))
                fail("Bad sb3 at " + std::to_string(i - 1) + "  " + std::to_string(i) + "\n" +
                                triple_text(i - 1) + triple_text(i),
                            1);
        mark_runs<3>(t->sb3, t->sb3cnt, t->lmark3);
    }

    // Phase 16: all four triples of every row are found; a miss ends the load as a failure.
    void check_level3(std::ostream& out) {
        out << "Checking sb3 for completeness\n";
        for (unsigned i = 0; i < t->sbcnt; ++i) {
            const unsigned short* w = t->sc4[i];
            const bool found[4] = {t->check_sb3(w[0], w[1], w[2]) != 0, t->check_sb3(w[0], w[1], w[3]) != 0,
                                   t->check_sb3(w[0], w[2], w[3]) != 0, t->check_sb3(w[1], w[2], w[3]) != 0};
            for (int order = 0; order < 4; ++order)
                if (!found[order])
                    fail(
                        "Incomplete sb3 order " + std::to_string(order) + " at " + std::to_string(i) + "\n", 1);
        }
    }

    // Every phase in order; the first fault throws.
    void run_phases(std::ostream& out) {
        read_lists(out);
        build_index(out);
        check_index();
        sort_level0(out);
        sort_level1(out);
        sort_level2(out);
        check_level4();
        build_partials_1_to_3(out);
        check_partials_1_to_3(out);
        build_partial_4(out);
        check_partials_complete(out);
        merge_triples(out);
        check_triples(out);
        check_level3(out);
        out << "lcnt " << t->lcnt << "  sbcnt " << t->sbcnt << "  sb3cnt " << t->sb3cnt << "\n";
    }
};

}  // namespace

// Builds every table from the list; a fault is thrown.
void load_valid(class_tables& t, std::ostream& out, const std::string& sb2_path, const std::string& sb2_name) {
    const std::unique_ptr<list_loader> loader = std::make_unique<list_loader>();
    loader->t = &t;
    loader->sb2_path = sb2_path;
    loader->sb2_name = sb2_name.empty() ? sb2_path : sb2_name;
    loader->run_phases(out);
}
