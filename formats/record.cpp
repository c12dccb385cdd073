/*
 * Reads the search's output files. split_output cuts the text into raw records at their "found "
 * lines, and parse_lines, with one line_reader per line, turns each into the fields of a record.
 * registers_after reruns a record's program to check it. is_cut_short decides whether the last
 * record was stopped while it was being written. read_records and load_search_output combine these
 * steps: they skip a cut record and turn any other fault into a data error. run_kind_of compares
 * the file with the checkpoint beside it to learn whether an exhaustive run finished, and only
 * then is a file without records accepted.
 */
#include "formats/record.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "search/checkpoint.h"
#include "search/machine.h"
#include "formats/args.h"
#include "formats/input_file.h"
#include "formats/names.h"
#include "formats/sbox_text.h"
#include "formats/tool.h"

namespace {

bool starts_with(const std::string& s, const char* prefix) {
    // When s is shorter than the prefix, compare sees only the shorter text and reports a
    // difference, so the result is false.
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Reads one line of a record field by field; every read demands the exact text.
class line_reader {
public:
    // s_ is a reference, so the text must outlive the reader.
    explicit line_reader(const std::string& text) : s_(text) {}

    bool literal(const char* text) {
        // A failed match leaves i_ where it was, so a caller may try several prefixes in turn.
        if (!starts_with(s_.substr(i_), text)) return false;
        i_ += std::char_traits<char>::length(text);
        return true;
    }
    bool peek(const char* text) const { return starts_with(s_.substr(i_), text); }
    // An optionally negative decimal number of at most nine digits.
    bool number(long& value) {
        size_t j = i_;
        // A lone "-" fails, because no digit follows it.
        bool negative = j < s_.size() && s_[j] == '-';
        if (negative) ++j;
        size_t start = j;
        while (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') ++j;
        // Nine digits at most keep the value within int as well as long, so the int overload below
        // cannot overflow. Example: "-12" gives -12 and advances three characters.
        if (j == start || j - start > 9) return false;
        value = std::stol(s_.substr(start, j - start));
        if (negative) value = -value;
        i_ = j;
        return true;
    }
    bool number(int& value) {
        long v;
        if (!number(v)) return false;
        value = static_cast<int>(v);
        return true;
    }
    // Exactly 16 characters "0" or "1".
    bool bit_text(std::string& out) {
        // i_ never passes the end, so the subtraction cannot wrap.
        if (s_.size() - i_ < 16) return false;
        for (size_t k = 0; k < 16; ++k)
            if (s_[i_ + k] != '0' && s_[i_ + k] != '1') return false;
        out = s_.substr(i_, 16);
        i_ += 16;
        return true;
    }
    bool done() const { return i_ == s_.size(); }

private:
    const std::string& s_;
    size_t i_ = 0;
};

bool parse_first_line(const std::string& text, record& r) {
    line_reader in(text);
    // The report number and length must not be negative, but the order and row may be.
    return in.literal("found ") && in.number(r.number) && r.number >= 0 && in.literal(" r ") &&
           in.number(r.length) && r.length >= 0 && in.literal(" o ") && in.number(r.order) &&
           in.literal(" n ") && in.number(r.row) && in.done();
}

bool parse_inverse_line(const std::string& text, std::vector<inverse_entry>& out) {
    line_reader in(text);
    while (!in.done()) {
        // total stays -1 unless a " t " follows. Example: " in 3 t 7 in 5" gives {3, 7} and {5,
        // -1}. An empty line gives no entries and is still accepted.
        inverse_entry e{0, -1};
        if (!in.literal(" in ") || !in.number(e.row)) return false;
        // " t " is optional, but once it is present, a number of at least 0 must follow it.
        if (in.literal(" t ") && (!in.number(e.total) || e.total < 0)) return false;
        out.push_back(e);
    }
    return true;
}

bool parse_perm_line(const std::string& text, std::vector<int>& out) {
    line_reader in(text);
    while (!in.done()) {
        int p;
        if (!in.literal(" p ") || !in.number(p)) return false;
        out.push_back(p);
    }
    return true;
}

// "REG  DEG  TABLE   ANF " with REG a machine register.
bool parse_locked_line(const std::string& text, int& reg_index, int& degree, std::string& table, std::string& form) {
    line_reader in(text);
    // The separators are fixed: two blanks, two blanks, three blanks before the ANF and one
    // trailing blank. The register must be 0..7, since registers_after later indexes the eight
    // registers with it.
    return in.number(reg_index) && reg_index >= 0 && reg_index <= 7 && in.literal("  ") && in.number(degree) &&
           in.literal("  ") && in.bit_text(table) && in.literal("   ") && in.bit_text(form) && in.literal(" ") &&
           in.done();
}

// "s " or "i " and sixteen values separated by two blanks.
bool parse_sbox_line(const std::string& text, const char* tag, std::array<int, 16>& values) {
    line_reader in(text);
    if (!in.literal(tag)) return false;
    for (int x = 0; x < 16; ++x)
        if ((x > 0 && !in.literal("  ")) || !in.number(values[x])) return false;
    return in.done();
}

// Whether the first line that is not blank holds sixteen whole numbers, as the lines of a
// target list do.
bool looks_like_target_list(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream tokens(line);
        std::string token;
        int count = 0;
        // Only the first line that is not blank decides. A minus sign, a comma or a letter in any
        // of its tokens rules out a target list.
        while (tokens >> token) {
            if (token.find_first_not_of("0123456789") != std::string::npos) return false;
            ++count;
        }
        if (count) return count == 16;
    }
    return false;
}

}  // namespace

std::string table_text(unsigned short word) {
    std::string s;
    // Bit 0 comes first, so the word 1 gives "1" followed by fifteen "0".
    for (int x = 0; x < 16; ++x) s += ((word >> x) & 1) ? '1' : '0';
    return s;
}

output_file split_output(const std::string& text) {
    output_file file;
    // current points into file.records. It is set to back() right after every push_back, so
    // reallocation never leaves it dangling.
    raw_record* current = nullptr;
    size_t number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool has_newline = end != std::string::npos;
        if (!has_newline) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = has_newline ? end + 1 : end;
        ++number;
        // The search stopped inside a "Starting " line or the first word of a record.
        const bool cut = !has_newline && !line.empty();
        // A final fragment such as "Sta" is a prefix of "Starting " and is dropped, like a whole
        // Starting line.
        if (cut && std::string("Starting ").compare(0, line.size(), line) == 0) continue;
        // A final fragment such as "fou" opens a record of its own, so is_cut_short can judge it.
        if (starts_with(line, "found ") || (cut && std::string("found ").compare(0, line.size(), line) == 0)) {
            file.records.push_back({});
            current = &file.records.back();
            current->first_line = number;
        } else if (starts_with(line, "Starting ")) {
            // A Starting line closes the record. Lines after it, up to the next "found ", are
            // stray, because header lines count only before the first record.
            current = nullptr;
            continue;
        } else if (!current) {
            const bool header = file.records.empty() && (starts_with(line, "Parameters ") || starts_with(line, "Programs "));
            if (!header) file.stray.push_back({number, line});
            continue;
        }
        current->lines.push_back(line);
        // This is overwritten on each line, so in the end it describes the record's last line.
        current->ends_in_newline = has_newline;
    }
    // at_end stays false when a Starting line closed the last record.
    if (!file.records.empty()) file.records.back().at_end = current == &file.records.back();
    return file;
}

std::string instruction_text(const ot& x) {
    std::ostringstream text;
    text << x;
    return text.str();
}

bool parse_instruction(const std::string& text, ot& out) {
    static const char* const two_operand[] = {"or ", "and ", "xor ", "mov "};
    static const int codes[] = {op_or, op_and, op_xor, op_mov};
    line_reader in(text);
    auto is_register = [](int r) { return r >= 0 && r <= 7; };
    // Only the exact text "nop" is accepted, with nothing before or after it.
    if (text == "nop") {
        out = {op_nop, 0, 0};
        return true;
    }
    // "mov " cannot match "movc ", since their fourth characters differ, so the order of these
    // tries does not matter.
    for (int k = 0; k < 4; ++k)
        if (in.literal(two_operand[k])) {
            out.o = codes[k];
            return in.number(out.r1) && is_register(out.r1) && in.literal(",") && in.number(out.r2) &&
                   is_register(out.r2) && in.done();
        }
    if (in.literal("not ")) {
        out = {op_not, 0, 0};
        return in.number(out.r1) && is_register(out.r1) && in.done();
    }
    if (in.literal("movc ")) {
        out.o = op_movc;
        // movc's second operand is a constant: any nine-digit number, negative too, with no
        // register check.
        return in.number(out.r1) && is_register(out.r1) && in.literal(",#") && in.number(out.r2) && in.done();
    }
    return false;
}

namespace {

// Parses the lines of a record that are there, its head first and then its instructions, up
// to the last one present; false with error on the first malformed line.
bool parse_lines(const raw_record& raw, record& r, std::string& error) {
    // The record is reset because the list fields are appended to and would otherwise keep values
    // from a previous parse.
    r = record{};
    r.first_line = raw.first_line;
    auto fail = [&](size_t index, const std::string& what) {
        error = "line " + std::to_string(raw.first_line + index) + ": " + what;
        return false;
    };
    const size_t present = raw.lines.size();
    // lines[0] exists: split_output starts every record with a line, and is_cut_short never passes
    // an empty one.
    if (!parse_first_line(raw.lines[0], r)) return fail(0, "not a \"found N r LEN o D n ROW\" line");
    if (present > 1 && !parse_inverse_line(raw.lines[1], r.inverses))
        return fail(1, "not a line of \" in ROW [t TOTAL]\" entries");
    if (present > 2 && !parse_perm_line(raw.lines[2], r.perms)) return fail(2, "not a line of \" p ROW\" entries");
    // Each head line is parsed only if it is present, which lets is_cut_short check a record that
    // stops partway through.
    for (size_t i = 0; i < 4 && 3 + i < present; ++i)
        if (!parse_locked_line(raw.lines[3 + i], r.locks[i], r.degrees[i], r.tables[i], r.forms[i]))
            return fail(3 + i, "not a \"REG  DEG  TRUTHTABLE   ANF \" line");
    if (present > 7 && !parse_sbox_line(raw.lines[7], "s ", r.sbox)) return fail(7, "not an \"s\" line of sixteen values");
    if (present > 8 && !parse_sbox_line(raw.lines[8], "i ", r.inverse)) return fail(8, "not an \"i\" line of sixteen values");
    // From line index 9 (record_head_lines) on, every line must be an instruction.
    for (size_t k = record_head_lines; k < present; ++k) {
        ot x{};
        if (!parse_instruction(raw.lines[k], x)) return fail(k, "not an instruction: \"" + printable(raw.lines[k]) + "\"");
        r.program.push_back(x);
    }
    return true;
}

// Whether the locked registers hold the truth tables the record prints after its program.
bool holds_printed_tables(const record& r) {
    // This runs only on records with a full head, so every lock is a parsed register in 0..7.
    const std::array<unsigned short, 8> regs = registers_after(r.program);
    for (int i = 0; i < 4; ++i)
        if (table_text(regs[r.locks[i]]) != r.tables[i]) return false;
    return true;
}

}  // namespace

bool is_cut_short(const raw_record& raw) {
    // Only the last record of a file, and only when nothing closed it, can have been cut short.
    if (!raw.at_end || raw.lines.empty()) return false;
    // The lines that are whole must be well formed as far as they go: all of them, or all but
    // a last one without its line end, which is cut short.
    raw_record whole = raw;
    // The unfinished last line is dropped before parsing, because it is not expected to be well
    // formed.
    if (!raw.ends_in_newline) whole.lines.pop_back();
    // Only a fragment of the found line was written, so the record is cut short.
    if (whole.lines.empty()) return true;
    record r;
    std::string ignored;
    if (!parse_lines(whole, r, ignored)) return false;
    // All whole lines parse, and the last line lacks its line end, so the record was cut while it
    // was being written.
    if (!raw.ends_in_newline) return true;
    // Whole lines, fewer than the record needs: cut short unless the program has already
    // reached the tables the record prints; then the record has its end and its " r " count
    // is wrong.
    if (raw.lines.size() >= record_head_lines + static_cast<size_t>(r.length)) return false;
    // Example: r 12 but only 15 lines, that is, six instructions. If those six already produce the
    // printed tables, the record is whole and its count is wrong; parse_record then reports the
    // mismatch.
    return raw.lines.size() < record_head_lines || !holds_printed_tables(r);
}

bool parse_record(const raw_record& raw, record& r, std::string& error) {
    if (!parse_lines(raw, r, error)) return false;
    const size_t present = raw.lines.size();
    // A head that ends early is reported at the line just after the last one present.
    if (present < record_head_lines) {
        error = "line " + std::to_string(raw.first_line + present) + ": the record ends after " + std::to_string(present) +
                (present == 1 ? " line" : " lines");
        return false;
    }
    // r counts the nop lines too, since parse_instruction keeps them in the program.
    if (static_cast<long>(r.program.size()) != r.length) {
        error = "line " + std::to_string(raw.first_line) + ": record " + std::to_string(r.number) + ": r " +
                std::to_string(r.length) + " but the program has " + std::to_string(r.program.size()) +
                (r.program.size() == 1 ? " instruction" : " instructions");
        return false;
    }
    return true;
}

std::array<unsigned short, 8> registers_after(const std::vector<ot>& program) {
    machine_state m;
    init_state(m);
    doinst(m, program.data(), static_cast<int>(program.size()));
    std::array<unsigned short, 8> out{};
    for (int i = 0; i < 8; ++i) out[i] = m.reg[i];
    return out;
}

std::string output_operand(const command_line& line) {
    require_operands(line, 0, 1, {"FILE"});
    // At most one operand; with none, the default file name is used.
    return line.operands.empty() ? "prgs1b.txt" : line.operands[0];
}

std::vector<std::string> output_operands(const command_line& line) {
    if (line.operands.empty()) return {"prgs1b.txt"};
    // The same file twice would count its records twice.
    for (size_t i = 0; i < line.operands.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (line.operands[i] == line.operands[k]) usage_error(printable(line.operands[i]) + " is given twice");
    return line.operands;
}

namespace {

// Refuses the output file at path, whose text holds no record, saying why there is none.
[[noreturn]] void refuse_without_record(const std::string& path, const std::string& text) {
    std::string why = "the file is empty";
    // The checks run from weakest to strongest, and each later match replaces the reason, so a
    // target-list verdict wins over all the others.
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) why = "no \"found\" line";
    if (starts_with(text, "Parameters "))
        why = run_kind_of(path, text).complete ? "the exhaustive search finished without reaching a listed S-box"
                                               : "the search has not reached a listed S-box yet";
    if (looks_like_target_list(text)) why = "it looks like a target list (sb2.txt), not a search output";
    data_error(printable(path) + ": no record: " + why);
}

// Refuses the output file at path when its only record is cut short: it holds no record.
void refuse_lone_cut_record(const std::string& path, const output_file& file) {
    // Only a file with a single record is refused. In a file with several, read_records skips the
    // cut last record instead.
    if (file.records.size() == 1 && is_cut_short(file.records[0]))
        data_error(printable(path) + ": no complete record: the only one, at line " +
                   std::to_string(file.records[0].first_line) + ", is cut short by the end of the file");
}

}  // namespace

output_file load_search_output(const std::string& path) {
    const std::string text = read_input(path, search_output_file);
    output_file file = split_output(text);
    if (file.records.empty()) refuse_without_record(path, text);
    refuse_lone_cut_record(path, file);
    return file;
}

std::array<int, 16> sbox_computed(const record& r) {
    const std::array<unsigned short, 8> regs = registers_after(r.program);
    std::array<int, 16> values{};
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i) values[x] |= ((regs[r.locks[i]] >> x) & 1) << i;
    return values;
}

long instruction_count(const record& r) {
    long count = 0;
    for (const ot& x : r.program) count += x.o != op_nop;
    return count;
}

bool computes_printed_sbox(const record& r) {
    // in_range comes first because repeated_value asserts it.
    return in_range(r.sbox) && repeated_value(r.sbox) < 0 && sbox_computed(r) == r.sbox;
}

namespace {

// The S-boxes of the target list sb2.txt in the directory of `path`, when its hash is
// list_hash; empty otherwise.
std::vector<std::array<int, 16>> list_beside(const std::string& path, uint64_t list_hash) {
    const size_t slash = path.rfind('/');
    // With no slash in the path, the list is read from the current directory.
    const std::string list_path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "sb2.txt";
    bool exists = false;
    const std::string text = read_if_present(list_path, &exists);
    // The list is used only when its hash equals the one the checkpoint recorded, so a list edited
    // since the run is ignored.
    if (!exists || content_hash(text) != list_hash) return {};
    std::vector<std::array<int, 16>> listed;
    std::istringstream values(text);
    std::array<int, 16> sbox{};
    int count = 0;
    // count cycles from 0 to 15, and every sixteenth value completes an S-box and stores it.
    for (long v; values >> v; count = (count + 1) % 16) {
        if (v < 0 || v > 15) return {};
        sbox[count] = static_cast<int>(v);
        if (count == 15) listed.push_back(sbox);
    }
    // A partial last S-box, or text that is not a number, makes the list unknown.
    if (count != 0 || !values.eof()) return {};
    return listed;
}

}  // namespace

run_kind run_kind_of(const std::string& path) {
    return run_kind_of(path, read_input(path, search_output_file));
}

run_kind run_kind_of(const std::string& path, const std::string& text) {
    run_kind kind;
    const size_t first_end = text.find('\n');
    const std::string first = text.substr(0, first_end);
    // "  exhaustive" is 12 characters long, and the header line must end with it.
    kind.exhaustive = starts_with(first, "Parameters ") && first.size() >= 12 &&
                      first.compare(first.size() - 12, 12, "  exhaustive") == 0;
    // Standard input has no checkpoint beside it.
    checkpoint c;
    // The checkpoint must be read without error, be marked exhaustive, show at least one pass, and
    // record this text's exact size and hash. Text written after the checkpoint therefore keeps
    // the run incomplete.
    kind.complete = kind.exhaustive && path != standard_input_name && read_checkpoint(path + ".checkpoint", c).empty() &&
                    c.exhaustive && c.pass >= 1 && c.output_size == text.size() && c.output_hash == content_hash(text);
    if (kind.complete) {
        kind.max_length = c.limits.length;
        kind.listed = list_beside(path, c.list_hash);
    }
    return kind;
}

std::vector<located_record> read_records(const std::vector<std::string>& paths, const std::string& command,
                                         bool run_programs, std::ostream& err) {
    std::vector<located_record> records;
    for (const std::string& path : paths) {
        const std::string text = read_input(path, search_output_file);
        const output_file file = split_output(text);
        if (file.records.empty()) {
            // A finished exhaustive run that reached nothing has shown something all the same.
            if (run_kind_of(path, text).complete) continue;
            refuse_without_record(path, text);
        }
        refuse_lone_cut_record(path, file);
        for (const raw_record& raw : file.records) {
            if (is_cut_short(raw)) {
                err << "sbtool " << command << ": " << printable(path) << ": skipping the record at line "
                    << raw.first_line << ", cut short by the end of the file\n";
                continue;
            }
            located_record located;
            record& r = located.fields;
            std::string problem;
            if (!parse_record(raw, r, problem)) data_error(printable(path) + ": " + problem);
            if (!in_range(r.sbox) || repeated_value(r.sbox) >= 0)
                data_error(printable(path) + ": line " + std::to_string(r.first_line + 7) + ": not a bijective S-box");
            if (run_programs && !computes_printed_sbox(r))
                data_error(printable(path) + ": record " + std::to_string(r.number) +
                           ": the program does not compute the S-box it prints (sbtool check says more)");
            located.file = path;
            // With one file the id is just the report number, for example "17"; with several it is
            // "FILE:17".
            located.id = paths.size() == 1 ? std::to_string(r.number) : shown_name(path) + ":" + std::to_string(r.number);
            // Rank counts the records kept so far across all files, so it follows operand order
            // and then file order.
            located.rank = records.size();
            records.push_back(std::move(located));
        }
    }
    return records;
}
