/*
 * Spreads the prove command over MPI ranks. Rank 0 runs the ordinary proof console with hooks: for
 * each length, announce broadcasts a fixed array of long long fields and then the target sets, and
 * combine is merge_outcomes. Every other rank loops in serve_prove, receives the same two
 * broadcasts, decides the length on its share of subtrees and joins merge_outcomes, so all ranks
 * must make these collective calls in the same order. stop_on_exit on rank 0 broadcasts the stop
 * announcement that ends every serve_prove loop.
 */
#include "cluster/cluster_prove.h"

#include <mpi.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include "cluster/messages.h"
#include "prove/proof_console.h"
#include "formats/tool.h"
#include "run/search_setup.h"

using namespace prove;

namespace {

// One announcement, field by field, broadcast from rank 0 as long longs.
enum field { kind, length, target_count, threads, split_depth, cuts, memory, milliseconds, field_count };
enum announcement_kind { stop_proving = 0, decide_length = 1 };

using announcement = long long[field_count];

// Packs the seven cut flags into bits 0 to 6, which cuts_of unpacks in the same order. Example:
// symmetry and degree alone give 1 | 16 = 17.
int cut_bits(const prove_cuts& c) {
    return c.symmetry | c.table << 1 | c.one_step << 2 | c.two_step << 3 | c.degree << 4 | c.injectivity << 5 |
           c.commuting << 6;
}

prove_cuts cuts_of(long long bits) {
    prove_cuts c;
    c.symmetry = bits & 1;
    c.table = bits >> 1 & 1;
    c.one_step = bits >> 2 & 1;
    c.two_step = bits >> 3 & 1;
    c.degree = bits >> 4 & 1;
    c.injectivity = bits >> 5 & 1;
    c.commuting = bits >> 6 & 1;
    return c;
}

// Every rank: the outcome of its share merged with the others'. A program found anywhere
// decides the length, and the earliest subtree's program is taken (task i is rank i % P's);
// otherwise the length is decided only when every rank walked its whole share.
void merge_outcomes(length_outcome& o) {
    // A rank without a program contributes the largest value, so the minimum is the earliest found
    // subtree. Nodes are summed, and complete becomes 1 only when every rank completed.
    unsigned long long task = o.found ? o.found_task : std::numeric_limits<unsigned long long>::max();
    unsigned long long nodes = o.nodes;
    int complete = o.complete ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &task, 1, MPI_UNSIGNED_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &nodes, 1, MPI_UNSIGNED_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &complete, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    o.nodes = nodes;
    o.found = task != std::numeric_limits<unsigned long long>::max();
    // A found program decides the length even if some rank did not finish its share.
    o.complete = o.found || complete == 1;
    if (!o.found) {
        o.program.clear();
        return;
    }
    // Subtrees are dealt round-robin, so the owner is task modulo P. Example: task 7 with 3 ranks
    // is rank 1's.
    const int owner = static_cast<int>(task % static_cast<unsigned long long>(rank_count()));
    // The owner's program as op, d, s bytes per instruction.
    std::vector<unsigned char> bytes;
    if (own_rank() == owner)
        for (const instruction& x : o.program)
            bytes.insert(bytes.end(), {static_cast<unsigned char>(x.op), x.d, x.s});
    // The size goes out first so that the other ranks can resize their buffers before the bytes
    // arrive.
    int size = static_cast<int>(bytes.size());
    MPI_Bcast(&size, 1, MPI_INT, owner, MPI_COMM_WORLD);
    bytes.resize(static_cast<size_t>(size));
    MPI_Bcast(bytes.data(), size, MPI_UNSIGNED_CHAR, owner, MPI_COMM_WORLD);
    o.program.clear();
    // Every rank, the owner included, rebuilds the program from the broadcast bytes, three per
    // instruction, so all ranks end up holding the same program.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        o.program.push_back({static_cast<prove::opcode>(bytes[i]), bytes[i + 1], bytes[i + 2]});
    o.found_task = task;
}

void broadcast_targets(std::vector<coordinate_set>& targets) {
    // Each coordinate set goes as four unsigned shorts. Both sides skip the call for an empty
    // list, and the receivers sized their vector from target_count first.
    if (!targets.empty())
        MPI_Bcast(targets.data(), static_cast<int>(targets.size() * 4), MPI_UNSIGNED_SHORT, 0, MPI_COMM_WORLD);
}

// Rank 0 tells the others to stop when the command ends, however it ends.
struct stop_on_exit {
    // This destructor broadcasts the stop. Declared first in cluster_prove_command, it runs last,
    // whether run_proof_console returns or throws.
    ~stop_on_exit() {
        announcement a = {};
        a[kind] = stop_proving;
        MPI_Bcast(a, field_count, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    }
};

}  // namespace

int cluster_prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const stop_on_exit release;
    proof_console spread;
    spread.command = "mpirun -np " + std::to_string(rank_count()) + " sbtool-mpi prove";
    spread.resume_head = "mpirun -np " + std::to_string(rank_count()) + " " + shell_word(program_path()) + " prove";
    spread.help_head =
        "usage: mpirun -np P sbtool-mpi prove [OPTIONS] SBOX...\n"
        "\n"
        "sbtool prove with each length's subtrees spread over the P ranks: rank r walks subtrees\n"
        "r, r + P, r + 2P, ... on --threads threads (default: the cores rank 0's process may use)\n"
        "with a table of --memory of its own, and the earliest subtree with a program gives the\n"
        "program. Rank 0 alone reads and writes files. The lengths decided, the programs and the\n"
        "results are those of sbtool prove; the nodes and seconds are not. Its help follows.\n"
        "\n";
    spread.hooks.share_count = rank_count();
    spread.hooks.announce = [](const std::vector<coordinate_set>& targets, const prove_settings& s, int l, size_t bytes,
                         double seconds) {
        announcement a = {};
        a[kind] = decide_length;
        a[length] = l;
        a[target_count] = static_cast<long long>(targets.size());
        a[threads] = s.threads;
        a[split_depth] = s.split_depth;
        a[cuts] = cut_bits(s.cuts);
        a[memory] = static_cast<long long>(bytes);
        // A negative time limit is sent as -1, which serve_prove reads as no deadline. Otherwise
        // the milliseconds are truncated: 2.5 s gives 2500.
        a[milliseconds] = seconds < 0 ? -1 : static_cast<long long>(seconds * 1000);
        MPI_Bcast(a, field_count, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
        // The targets are copied because broadcast_targets takes a non-const reference, even on
        // the sending rank.
        std::vector<coordinate_set> sent = targets;
        broadcast_targets(sent);
    };
    spread.hooks.combine = merge_outcomes;
    return run_proof_console(args, out, err, spread);
}

int serve_prove() {
    leave_stops_to_rank_zero();
    std::unique_ptr<transposition_table> table;
    std::unique_ptr<prover> solver;
    std::vector<coordinate_set> current;
    prove_settings current_settings;
    size_t table_bytes = 0;
    for (;;) {
        announcement a = {};
        MPI_Bcast(a, field_count, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
        if (a[kind] == stop_proving) return 0;
        // The vector is sized from the announced count before the targets broadcast fills it.
        std::vector<coordinate_set> targets(static_cast<size_t>(a[target_count]));
        broadcast_targets(targets);
        prove_settings s;
        s.threads = static_cast<int>(a[threads]);
        s.split_depth = static_cast<int>(a[split_depth]);
        s.cuts = cuts_of(a[cuts]);
        s.share_index = own_rank();
        s.share_count = rank_count();
        // A table of rank 0's size; a prover (and its cleared table) for each new target set,
        // kept over the lengths of one, whose failures stay true for every later length.
        if (!table || table_bytes != static_cast<size_t>(a[memory])) {
            solver.reset();
            table_bytes = static_cast<size_t>(a[memory]);
            table = std::make_unique<transposition_table>(table_bytes);
        }
        // A new prover is made when the targets, the cuts or the threads change, or when the table
        // was just replaced. Otherwise the prover is kept for the next length of the same set.
        if (!solver || targets != current || cut_bits(s.cuts) != cut_bits(current_settings.cuts) ||
            s.threads != current_settings.threads) {
            solver = std::make_unique<prover>(targets, s, *table);
            current = targets;
            current_settings = s;
        }
        using clock = std::chrono::steady_clock;
        // The deadline is measured from this rank's own clock when the announcement arrives.
        const clock::time_point deadline =
            a[milliseconds] < 0 ? clock::time_point::max() : clock::now() + std::chrono::milliseconds(a[milliseconds]);
        length_outcome o = solver->decide(static_cast<int>(a[length]), deadline);
        // This rank's share of the collective calls that rank 0 makes through its combine hook.
        merge_outcomes(o);
    }
}
