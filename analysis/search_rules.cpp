/*
 * Measures a finished program against the search's construction rules. check_search_rules first
 * tries each input order to find a start pair. It then replays the program prefix by prefix
 * through registers_after to find when each output word first lands in a register, checks that
 * each output stays put, and derives the tightest deadlines the search would need.
 * rule_report_text prints the result on one line.
 */
#include "analysis/search_rules.h"

#include <algorithm>
#include <numeric>

#include "search/enumerate.h"
#include "formats/record.h"

namespace {

// The program with its input registers 0..3 renamed by `order` (register r becomes order[r]).
std::vector<ot> renamed(const std::vector<ot>& program, const std::array<int, 4>& order) {
    std::vector<ot> out = program;
    const auto name = [&order](int r) { return r < 4 ? order[static_cast<size_t>(r)] : r; };
    for (ot& x : out) {
        x.r1 = name(x.r1);
        // r1 is always renamed; r2 is renamed for every opcode but op_not, op_movc and op_nop.
        if (x.o != op_not && x.o != op_movc && x.o != op_nop) x.r2 = name(x.r2);
    }
    return out;
}

}  // namespace

rule_report check_search_rules(const std::vector<ot>& program, const std::array<int, 4>& outputs) {
    rule_report r;
    if (program.size() >= 2) {
        std::array<int, 4> order = {0, 1, 2, 3};
        do {
            const std::vector<ot> p = renamed(program, order);
            r.start_pair = r.start_pair || start_pair_of(p.data()) >= 0;
        } while (!r.start_pair && std::next_permutation(order.begin(), order.end()));
    }
    const std::array<unsigned short, 8> end = registers_after(program);
    std::vector<ot> prefix;
    std::array<int, 4> first_register{};
    // -2 marks an output whose word has not yet been seen.
    r.appears.fill(-2);
    first_register.fill(-1);
    // Words held from the start: the inputs.
    const std::array<unsigned short, 8> start = registers_after({});
    for (size_t k = 0; k < 4; k++)
        for (int reg = 0; reg < 4; reg++)
            if (start[static_cast<size_t>(reg)] == end[static_cast<size_t>(outputs[k])] && r.appears[k] == -2) {
                r.appears[k] = -1;
                first_register[k] = reg;
            }
    for (size_t i = 0; i < program.size(); i++) {
        prefix.push_back(program[i]);
        const std::array<unsigned short, 8> now = registers_after(prefix);
        const int written = program[i].r1;
        // Only the register just written can hold a new word, so only it is compared. Each prefix
        // is run again from the start.
        for (size_t k = 0; k < 4; k++)
            if (r.appears[k] == -2 && now[static_cast<size_t>(written)] == end[static_cast<size_t>(outputs[k])]) {
                r.appears[k] = static_cast<int>(i);
                first_register[k] = written;
            }
    }
    r.all_kept = true;
    for (size_t k = 0; k < 4; k++) {
        // Kept: it first appears in its output register, which no later instruction writes.
        bool kept = first_register[k] == outputs[k];
        // Scanning starts after the output appears, or at 0 when it is an input (appears -1). A
        // nop does not count as a write.
        for (size_t i = static_cast<size_t>(std::max(0, r.appears[k] + 1)); kept && i < program.size(); i++)
            kept = program[i].r1 != outputs[k] || program[i].o == op_nop;
        r.kept[k] = kept;
        r.all_kept = r.all_kept && kept;
    }
    std::array<int, 4> order = r.appears;
    std::sort(order.begin(), order.end());
    r.needed.length = static_cast<int>(program.size());
    // Deadlines come from the three earliest appearances: appearances 5, 3, 11, 8 sort to 3, 5, 8,
    // 11 and give 3, 5, 8, each raised to start_pair_length + k when smaller. The fourth
    // appearance sets no deadline.
    for (int k = 0; k < 3; k++) r.needed.deadline[k] = std::max(start_pair_length + k, order[static_cast<size_t>(k)]);
    r.needed_fault = limits_fault(r.needed);
    return r;
}

std::string rule_report_text(const rule_report& r) {
    std::string text = std::string("start pair: ") + (r.start_pair ? "yes" : "no") + "; outputs appear after";
    for (int i : r.appears) text += " " + std::to_string(i);
    text += std::string(", kept: ") + (r.all_kept ? "yes" : "no") + "; deadlines needed ";
    text += std::to_string(r.needed.deadline[0]) + "," + std::to_string(r.needed.deadline[1]) + "," +
            std::to_string(r.needed.deadline[2]) + " at " + std::to_string(r.needed.length) + " instructions";
    if (!r.needed_fault.empty()) text += " (" + r.needed_fault + ")";
    return text;
}
