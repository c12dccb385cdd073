/*
 * Counter arithmetic, program facts and fresh search states: counters add and subtract field by
 * field, so merged or carried counters stay one expression; facts_of replays a prefix through
 * program_facts::after; search_for copies the run's tables, limits and gate into a new state.
 */
#include "search/state.h"

#include <cassert>

#include "search/run.h"

search_counters& search_counters::operator+=(const search_counters& o) {
    for (int i = 0; i < program_capacity; i++) nodecnt[i] += o.nodecnt[i];
    l1 += o.l1;
    l2 += o.l2;
    l3 += o.l3;
    l4 += o.l4;
    l5 += o.l5;
    verify_calls += o.verify_calls;
    return *this;
}

search_counters& search_counters::operator-=(const search_counters& o) {
    for (int i = 0; i < program_capacity; i++) nodecnt[i] -= o.nodecnt[i];
    l1 -= o.l1;
    l2 -= o.l2;
    l3 -= o.l3;
    l4 -= o.l4;
    l5 -= o.l5;
    verify_calls -= o.verify_calls;
    return *this;
}

search_counters operator+(search_counters a, const search_counters& b) {
    return a += b;
}

search_counters operator-(search_counters a, const search_counters& b) {
    return a -= b;
}

program_facts program_facts::none() {
    program_facts f;
    for (int r = 0; r < 8; r++) f.writer[r] = f.writer_xor_source[r] = f.reader_xor_dest[r] = -1;
    return f;
}

program_facts facts_of(const ot* prog, int j) {
    program_facts f = program_facts::none();
    // Example: prog[0] an xor with r1 = 3, r2 = 4 and j = 1 gives writer[3] = 0,
    // writer_xor_source[3] = 4, reader_xor_dest[4] = 3.
    for (int p = 0; p < j; p++) f = f.after(prog[p], p);
    return f;
}

search_state search_for(run_context& run) {
    search_state s;
    s.run = &run;
    s.tables = run.tables.get();
    assert(s.tables);
    s.limits = run.limits;
    s.open_gate = run.settings.exhaustive;
    return s;
}
