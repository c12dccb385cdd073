/*
 * Judges candidate instructions after the fact and records completed S-boxes. report stores the
 * completing instruction and looks up the row of the four locked words. record_reached keeps, for
 * each row and its input permutations, the report of the shortest program.
 */
#include "search/verify.h"

#include "search/output.h"
#include "search/run.h"
#include "search/targets.h"

namespace {
// Marks row N and every input permutation of it as reached by report `number` of `length`.
void mark_reached(run_context& run, int N, int number, int length) {
    run.dn[N] = {number, length};
    for (int i = 1; i < 24; i++) {
        // Index 0 is not read, and entries of -1 name no row.
        const int P = run.tables->per[N][i];
        if (P != -1) run.dn[P] = {number, length};
    }
}
}  // namespace

int verify(search_state& s, int j, int k, int l) {
    const ot x = {s.prog[j].o, k, l};
    int locked;
    const separation others = separation_of_registers(s, s.maxused, k);
    const bool extend = judge(s, j, x, s.reg[k], s.maxused, others, locked);
    s.lockcnt = static_cast<int8_t>(locked);
    return extend ? 1 : 0;
}

void report(search_state& s, int j, ot x, uint16_t v) {
    s.prog[j] = x;
    s.locks[3] = static_cast<int8_t>(x.r1);
    const int lock_regs[4] = {s.locks[0], s.locks[1], s.locks[2], x.r1};
    // The fourth word is v, not s.reg[x.r1], because report runs from judge before x is executed,
    // so that register does not hold v yet.
    const uint16_t words[4] = {s.reg[s.locks[0]], s.reg[s.locks[1]], s.reg[s.locks[2]], v};
    const int N = s.tables->get_sb4(words[0], words[1], words[2], words[3]);
    s.l4++;
    if (s.hooks.completed) s.hooks.completed(s, N, j + 1, lock_regs, words);
    else record_reached(*s.run, s, N, j + 1, s.prog, lock_regs, words);
}

int record_reached(run_context& run, search_counters& counters, int N, int length, const ot* prog,
                   const int* lock_regs, const uint16_t* words) {
    // For example, dn[N] = {5, 9} skips a program of length 9 or 10 but lets one of length 8
    // replace it, while a number of 0 counts as not reached.
    if (run.dn[N][0] > 0 && run.dn[N][1] <= length) return 0;
    counters.l5++;
    const int number = static_cast<int>(counters.l5);
    mark_reached(run, N, number, length);
    write_record(run, N, number, length, prog, lock_regs, words);
    return 1;
}
