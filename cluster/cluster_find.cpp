/*
 * Runs a find over an MPI job. Rank 0 parses the command, builds the find and drives run_find with
 * two kinds of slots: local_slots for its own threads and rank_slots for the other ranks. Every
 * other rank runs serve_find: it announces how many members it can take, then serve_members runs
 * each member plan it receives in a process and sends back how the member ended, with its output
 * and checkpoint. Messages are flat byte vectors written by put and read back by get and get_text
 * in the layouts described above their packers. A stop goes from rank_slots::cancel to each
 * worker, which cancels its members and reports the rest before leaving.
 */
#include "cluster/cluster_find.h"

#include <mpi.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cluster/messages.h"
#include "foundation/out_of_memory.h"
#include "search/checkpoint.h"
#include "search/interrupt.h"
#include "search/limits.h"
#include "search/output.h"
#include "find/find_setup.h"
#include "formats/input_file.h"
#include "run/search_options.h"
#include "run/search_setup.h"
#include "formats/tool.h"
#include "find/find_proofs.h"

namespace {

const char* const help_head =
    "usage: mpirun -np P sbtool-mpi find [--dir DIR] [--threads N] [--time DURATION]\n"
    "                                    [--members M] [--variants LIST] [--limits LIST]\n"
    "                                    [--proofs DIR] [--lang LIST] [--prove on|off]\n"
    "                                    [--resume] SBOX...\n"
    "\n"
    "Runs sbtool find with its members spread over the P ranks of an MPI job: rank 0 keeps the\n"
    "find in DIR and runs members on its threads, every other rank runs members on its threads\n"
    "in a folder under $TMPDIR and sends each one's output back to rank 0, which writes it into\n"
    "DIR/members/K. The findings are those of sbtool find with the same members, whatever P:\n"
    "rank 0 makes the constructive programs and the shrinks, and runs the prove members, on its\n"
    "threads.\n"
    "--threads is the number of members at once on every rank, each in a process of its own\n"
    "(default: the cores each rank's process may use).\n"
    "\n";

// A member's end as a worker rank sends it:
//   member      8 bytes
//   complete    1 byte
//   seconds     8 bytes, a double: the pass's time when complete
//   output      8 bytes of size, then the bytes of prgs1b.txt
//   checkpoint  8 bytes of size, then the bytes of prgs1b.txt.checkpoint (none: size 0)
//   fault       8 bytes of size, then how the member ended within its pass unasked (none: 0)
template <typename T>
void put(std::vector<char>& bytes, const T& value) {
    // The value's bytes are copied in this host's layout, and the reader copies them back with
    // memcpy into the same type. Both ranks must therefore agree on the size and byte order of
    // each field.
    const char* at = reinterpret_cast<const char*>(&value);
    bytes.insert(bytes.end(), at, at + sizeof value);
}

template <typename T>
bool get(const std::vector<char>& bytes, size_t& at, T& value) {
    // Written as a subtraction so that at plus the size cannot overflow, and at only moves after a
    // successful read, so it never passes the end. Example: 10 bytes, at 4, an 8-byte value: 6 <
    // 8, so false and at stays 4.
    if (bytes.size() - at < sizeof value) return false;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

bool get_text(const std::vector<char>& bytes, size_t& at, std::string& text) {
    uint64_t size = 0;
    // The declared size is checked against the bytes left before assign. A corrupt or huge size
    // fails here instead of reading past the buffer.
    if (!get(bytes, at, size) || bytes.size() - at < size) return false;
    text.assign(bytes.data() + at, size);
    at += size;
    return true;
}

std::vector<char> pack_member_end(const member_end& e, const std::string& output, const std::string& check) {
    std::vector<char> bytes;
    // The fields go in the same order that unpack_member_end reads them; a change on one side must
    // be made on the other.
    put(bytes, static_cast<int64_t>(e.member));
    put(bytes, static_cast<uint8_t>(e.complete));
    put(bytes, e.seconds);
    put(bytes, static_cast<uint64_t>(output.size()));
    bytes.insert(bytes.end(), output.begin(), output.end());
    put(bytes, static_cast<uint64_t>(check.size()));
    bytes.insert(bytes.end(), check.begin(), check.end());
    put(bytes, static_cast<uint64_t>(e.fault.size()));
    bytes.insert(bytes.end(), e.fault.begin(), e.fault.end());
    return bytes;
}

bool unpack_member_end(const std::vector<char>& bytes, member_end& e, std::string& output, std::string& check) {
    size_t at = 0;
    int64_t member = 0;
    uint8_t complete = 0;
    // The && chain stops at the first short field, and the last test rejects trailing bytes. The
    // fields of e may still be partly filled, so only the returned flag says whether the message
    // is whole.
    const bool whole = get(bytes, at, member) && get(bytes, at, complete) && get(bytes, at, e.seconds) &&
                       get_text(bytes, at, output) && get_text(bytes, at, check) && get_text(bytes, at, e.fault) &&
                       at == bytes.size();
    e.member = member;
    e.complete = complete != 0;
    // A negative member number also counts as malformed.
    return whole && member >= 0;
}

// A member as rank 0 sends it: member (8 bytes), seed (4), length limit and deadlines (4 each),
// then its list, 8 bytes of size and the text.
std::vector<char> member_message(const member_plan& p, const std::string& list) {
    std::vector<char> bytes;
    put(bytes, static_cast<int64_t>(p.member));
    put(bytes, p.seed);
    put(bytes, static_cast<int32_t>(p.limits.length));
    // The reader takes exactly three deadlines after the length, so the message is whole only when
    // p.limits.deadline has three entries.
    for (int d : p.limits.deadline) put(bytes, static_cast<int32_t>(d));
    put(bytes, static_cast<uint64_t>(list.size()));
    bytes.insert(bytes.end(), list.begin(), list.end());
    return bytes;
}

bool read_member_message(const std::vector<char>& bytes, member_plan& p, std::string& list) {
    size_t at = 0;
    int64_t member = -1;
    int32_t limits[4] = {};
    bool whole = get(bytes, at, member) && get(bytes, at, p.seed);
    for (int32_t& value : limits) whole = whole && get(bytes, at, value);
    whole = whole && get_text(bytes, at, list) && at == bytes.size();
    p.member = member;
    p.limits.length = limits[0];
    for (int k = 0; k < 3; k++) p.limits.deadline[k] = limits[k + 1];
    // Besides its layout, a message must carry a nonnegative member and limits that limits_fault
    // accepts.
    return whole && member >= 0 && limits_fault(p.limits).empty();
}

// Members on the other ranks, as many at once on each as it has threads. Their records reach
// the portfolio, and their files DIR/members/K, when they end.
class rank_slots : public member_slots {
public:
    // Slot counts are indexed by rank. Entry 0 is rank 0, which this class never uses, and
    // in_flight_ starts at zero for all. With an empty dir the member files go to a relative
    // members folder.
    rank_slots(const worker_ranks& ranks, const std::string& dir, const find_definition& d, portfolio& findings)
        : capacity_(ranks.threads), in_flight_(ranks.threads.size(), 0),
          members_dir_(dir.empty() ? "members" : dir + "/members"), definition_(d), findings_(findings) {}

    int free() const override {
        int n = 0;
        // Spare slots are summed over ranks 1 and up. After cancel this is 0, so the find starts
        // no more members on other ranks.
        for (size_t r = 1; r < capacity_.size() && !stopped_; r++) n += capacity_[r] - in_flight_[r];
        return n;
    }

    void start(const member_plan& p) override {
        // Picks the rank with the most spare slots, with ties going to the lowest rank. Example:
        // capacities 4, 4, 2 on ranks 1 to 3 with 3, 1, 0 in flight give spare 1, 3, 2, so rank 2.
        size_t best = 1;
        for (size_t r = 2; r < capacity_.size(); r++)
            if (capacity_[r] - in_flight_[r] > capacity_[best] - in_flight_[best]) best = r;
        out_.send(static_cast<int>(best), tag_member, member_message(p, list_of(p.member)));
        in_flight_[best]++;
    }

    std::vector<member_end> finished() override {
        // Moves pending sends forward before polling for replies.
        out_.progress();
        std::vector<member_end> ended;
        std::vector<char> bytes;
        int sender = 0;
        // Drains every member-end message waiting from any rank, not just one, so one call reports
        // all members that have ended.
        while (receive_if_any(MPI_ANY_SOURCE, tag_member_end, bytes, sender)) {
            member_end e;
            std::string output, check;
            if (!unpack_member_end(bytes, e, output, check))
                broken_invariant("rank " + std::to_string(sender) + " sent a malformed member");
            // Frees the slot on the rank that ran the member, which free and busy count from.
            in_flight_[static_cast<size_t>(sender)]--;
            // The rank is added to the fault so that a member's failure can be traced to where it
            // ran.
            if (!e.fault.empty()) e.fault += " on rank " + std::to_string(sender);
            keep(e, output, check);
            ended.push_back(e);
        }
        return ended;
    }

    void cancel() override {
        if (stopped_) return;
        stopped_ = true;
        // One empty stop message goes to each worker rank. The stopped_ guard keeps a second
        // cancel, such as the one from end, from sending it again.
        for (size_t r = 1; r < capacity_.size(); r++) out_.send(static_cast<int>(r), tag_stop, {});
    }

    bool busy() const override {
        for (int n : in_flight_)
            if (n > 0) return true;
        return false;
    }

    // Ends every other rank once no member is out there.
    void end() {
        // Stops every worker, then flushes the queued stop messages before this rank goes on to
        // end the command.
        cancel();
        out_.flush();
    }

private:
    // Writes the member's files into DIR/members/K (the output before the checkpoint that
    // covers it) and hands its records to the portfolio.
    void keep(member_end& e, const std::string& output, const std::string& check) {
        // Files are written only when the member sent output. Its sb2.txt is rewritten from the
        // member's list, and the pass time is kept only for a complete pass.
        e.dir = member_dir(members_dir_, e.member);
        if (!output.empty()) {
            make_directory(members_dir_);
            make_directory(e.dir);
            write_whole_file(e.dir + "/sb2.txt", list_of(e.member));
            write_whole_file(e.dir + "/" + filename, output);
            if (!check.empty()) write_whole_file(e.dir + "/" + checkpoint_name, check);
            if (e.complete) keep_pass_time(e.dir, e.seconds);
        }
        // The output is handed over even when empty. A fault from the portfolio is fatal only for
        // a complete member; for a member stopped partway it is passed over.
        const std::string fault = findings_.take_output(e.member, output);
        if (!fault.empty() && e.complete) broken_invariant(fault);
    }

    const std::string& list_of(long member) const {
        // Members share the list of the S-box their plan names, indexed into the find definition's
        // lists.
        return definition_.lists[static_cast<size_t>(findings_.plan(member).sbox)];
    }

    std::vector<int> capacity_, in_flight_;
    std::string members_dir_;
    const find_definition& definition_;
    portfolio& findings_;
    outbox out_;
    bool stopped_ = false;
};

// A fresh folder for this rank's members under $TMPDIR (else /tmp); empty with *fault set when
// none can be made.
std::string scratch_folder(std::string& fault) {
    // TMPDIR counts only when it is set and not empty.
    const char* base = std::getenv("TMPDIR");
    const std::string under = base && *base ? base : "/tmp";
    std::string dir = under + "/sbtool-mpi-find.XXXXXX";
    // mkdtemp rewrites the XXXXXX in dir's own buffer, so dir then names the folder it made.
    if (mkdtemp(&dir[0])) return dir;
    fault = "cannot make a folder under " + under + ": " + std::strerror(errno);
    return "";
}

// Sends how a member ended, with its files, and removes them.
void send_member_end(outbox& out, const member_end& e) {
    bool exists = false;
    // A file that is not there travels as size 0, as the message layout allows.
    const std::string output = read_if_present(e.dir + "/" + filename, &exists);
    const std::string check = read_if_present(e.dir + "/" + checkpoint_name, &exists);
    out.send(0, tag_member_end, pack_member_end(e, output, check));
    std::error_code ignored;
    // The member's folder goes once its end is queued. Errors are put into ignored, so a failed
    // cleanup neither throws nor stops the serving.
    std::filesystem::remove_all(e.dir, ignored);
}

// Runs the members rank 0 sends, each in a process of its own, until it says stop; a member that
// comes after the stop ends at once.
void serve_members(member_processes& members, const std::string& scratch) {
    outbox out;
    std::vector<char> bytes;
    int sender = 0;
    idle_pause pause(std::chrono::milliseconds(20));
    // Keeps going after the stop until no member runs and the outbox is empty, so every member's
    // end reaches rank 0 before this returns.
    for (bool stopping = false; !stopping || members.busy() || !out.empty();) {
        bool busy = false;
        while (receive_if_any(0, tag_member, bytes, sender)) {
            member_plan p;
            std::string list;
            if (!read_member_message(bytes, p, list)) broken_invariant("a malformed member from rank 0");
            const std::string dir = member_dir(scratch, p.member);
            // A member received after the stop is not run. It is reported as incomplete with
            // seconds -1 and no fault, so rank 0 still gets one end for every member it sent and
            // its in-flight count returns to zero.
            if (stopping) send_member_end(out, {p.member, false, -1, dir, ""});
            else members.start(p, dir, list);
            busy = true;
        }
        // The stop is polled for only until it arrives; cancel is called once.
        if (!stopping && receive_if_any(0, tag_stop, bytes, sender)) {
            stopping = true;
            members.cancel();
        }
        for (const member_end& e : members.finished()) {
            send_member_end(out, e);
            busy = true;
        }
        out.progress();
        // Any received or finished work resets the pause. An idle pass sleeps for the pause's next
        // interval, which starts from 20 ms.
        if (busy) pause.reset();
        else std::this_thread::sleep_for(pause.next());
    }
}

}  // namespace

int cluster_find_command(worker_ranks& ranks, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    command_line line;
    find_options o;
    if (!start_find_command("sbtool-mpi find", help_head, args, out, line, o)) return 0;
    // The job line, with the present number of ranks, is what resume_command builds the go-on-with
    // line from.
    const std::string program = "mpirun -np " + std::to_string(rank_count()) + " " + shell_word(program_path()) + " find";
    find_definition d = set_up_find(o, program);
    // When time runs out during probing, only the resume line is printed and status 0 returned,
    // before any worker rank is started.
    if (!probe_find(o, d)) {
        err << "sbtool-mpi find: time is up before the lists were probed; go on with: " << resume_command(program, o) << "\n";
        return 0;
    }
    cluster_settings settings;
    // Threads reach the workers only when given on the command line. A 0 lets each worker use
    // default_threads, as serve_find does.
    settings.threads = line.has("threads") ? o.threads : 0;
    const std::string fault = start_worker_ranks(ranks, settings);
    if (!fault.empty()) data_error(fault);
    const std::string resume = resume_command(program, o);
    // From here on a stop prints the resume line given by set_stop_note.
    install_clean_stop();
    set_stop_note("sbtool-mpi find: stopped; go on with: " + resume + "\n");
    arm_stop_note();
    portfolio findings(d);
    findings.set_code_languages(o.langs);
    // Bounds from every proofs folder enter the portfolio before any member is taken or run.
    for (const std::string& dir : o.proofs) findings.take_bounds(read_proofs(dir, d), proofs_file(dir));
    find_outcome outcome;
    try {
        // Members whose files are already under DIR are taken first, so a resumed find does not
        // run them again.
        take_members_on_disk(findings, o.dir, d);
        local_slots threads(o.threads, o.dir, d, findings);
        rank_slots others(ranks, o.dir, d, findings);
        // run_find fills both kinds of slots, rank 0's threads and the other ranks.
        outcome = run_find(findings, {&threads, &others}, o.bounds, o.dir);
        // The workers are stopped only after run_find returns normally; the catch below ends the
        // whole job instead.
        others.end();
    } catch (const std::exception& e) {
        // The other ranks wait for members: the job ends with this rank's fault.
        std::cerr << "sbtool-mpi find: " << e.what() << "\n";
        // Aborting with status_bad_data ends the worker ranks too, since they would otherwise wait
        // for members.
        MPI_Abort(MPI_COMM_WORLD, status_bad_data);
    }
    return end_find_command("sbtool-mpi find", findings, outcome, "", resume, out, err);
}

int serve_find() {
    leave_stops_to_rank_zero();
    report_out_of_memory_on_stderr("sbtool-mpi find: rank " + std::to_string(own_rank()) + ": ");
    end_on_out_of_memory(false);
    cluster_settings settings;
    // When share_settings returns false this rank ends at once, without a folder or a ready
    // message.
    if (!share_settings(settings, false)) return 0;
    std::string fault;
    const std::string scratch = scratch_folder(fault);
    // A thread count of 0 from rank 0 means this rank's default_threads.
    const int threads = settings.threads > 0 ? settings.threads : default_threads();
    {
        member_processes members(threads, nullptr);
        outbox ready;
        // A rank without a scratch folder offers 0 threads and sends its fault in the ready
        // message instead.
        ready.send(0, tag_ready, ready_message(fault.empty() ? threads : 0, fault));
        ready.flush();
        // The inner block ends the member processes before the scratch folder they worked in is
        // removed below.
        if (share_decision(false)) serve_members(members, scratch);
    }
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
    return 0;
}
