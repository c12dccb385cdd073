/*
 * Carries the MPI side of a cluster search, where no wait ever blocks inside MPI. Sends go out
 * nonblocking through an outbox that keeps each message's bytes until MPI reports it complete.
 * Receives probe first and take a message only if one has arrived. The collective broadcasts of
 * the settings and of the go decision finish by testing and sleeping with idle_pause. Every rank
 * must call share_settings and then share_decision in the same order, because each is a broadcast
 * from rank 0.
 */
#include "cluster/messages.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

void leave_stops_to_rank_zero() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
}

// Returns the current pause and doubles the next one up to the cap: with the default 256 µs cap
// the pauses run 16, 32, 64, 128, 256, 256 µs; with a 1 ms cap the sixth pause is 1000 µs, not
// 1024.
std::chrono::microseconds idle_pause::next() {
    const std::chrono::microseconds now = pause_;
    pause_ = std::min(pause_ * 2, longest_);
    return now;
}

namespace {

// Completes a request, testing and sleeping.
void wait_quietly(MPI_Request& request) {
    idle_pause pause;
    // Polls with MPI_Test instead of MPI_Wait, so a rank waiting here sleeps between tests rather
    // than spinning.
    for (int done = 0;;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        std::this_thread::sleep_for(pause.next());
    }
}

}  // namespace

// Probes without blocking, sizes the buffer from the probed status, then receives from
// status.MPI_SOURCE. This way, even with MPI_ANY_SOURCE, the message received is the one whose
// size was read.
bool receive_if_any(int from, int tag, std::vector<char>& bytes, int& sender) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(from, tag, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) return false;
    int size = 0;
    MPI_Get_count(&status, MPI_BYTE, &size);
    bytes.resize(static_cast<size_t>(size));
    MPI_Recv(bytes.data(), size, MPI_BYTE, status.MPI_SOURCE, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    sender = status.MPI_SOURCE;
    return true;
}

void outbox::flush() {
    // Checks for an empty outbox before each sleep, so flushing an empty outbox returns without
    // sleeping.
    for (idle_pause pause; !empty(); progress()) std::this_thread::sleep_for(pause.next());
}

// MPI_Isend reads the buffer later, so the bytes stay in bytes_ until the request completes.
// Moving a vector keeps its heap buffer, so growth of bytes_ leaves the pointer handed to MPI
// valid.
void outbox::send(int to, int tag, std::vector<char> bytes) {
    bytes_.push_back(std::move(bytes));
    requests_.emplace_back();
    const std::vector<char>& b = bytes_.back();
    MPI_Isend(b.data(), static_cast<int>(b.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD, &requests_.back());
}

void outbox::progress() {
    if (requests_.empty()) return;
    int count = 0;
    std::vector<int> done(requests_.size());
    MPI_Testsome(static_cast<int>(requests_.size()), requests_.data(), &count, done.data(), MPI_STATUSES_IGNORE);
    if (count <= 0) return;
    // MPI_Testsome sets every completed request to MPI_REQUEST_NULL; drop those with their bytes.
    size_t kept = 0;
    // Compacts in place, keeping pending requests in order. Swapping the inner vectors moves their
    // buffers whole, so the addresses MPI still reads stay put.
    for (size_t i = 0; i < requests_.size(); i++) {
        if (requests_[i] == MPI_REQUEST_NULL) continue;
        requests_[kept] = requests_[i];
        std::swap(bytes_[kept], bytes_[i]);
        kept++;
    }
    requests_.resize(kept);
    bytes_.resize(kept);
}

namespace {
// The settings before the list, as rank 0 broadcasts them.
enum header_field { search_runs_field, threads_field, length_field, deadline_field, exhaustive_field = deadline_field + 3,
                    list_size_field, header_fields };
}  // namespace

bool share_settings(cluster_settings& settings, bool search_runs) {
    // Zeroed so that the header is defined on every rank before rank 0's values overwrite it in
    // the broadcast.
    int64_t header[header_fields] = {};
    if (own_rank() == 0) {
        header[search_runs_field] = search_runs;
        header[threads_field] = settings.threads;
        header[length_field] = settings.limits.length;
        for (int k = 0; k < 3; k++) header[deadline_field + k] = settings.limits.deadline[k];
        header[exhaustive_field] = settings.exhaustive;
        header[list_size_field] = static_cast<int64_t>(settings.list_text.size());
    }
    MPI_Request request;
    MPI_Ibcast(header, header_fields, MPI_INT64_T, 0, MPI_COMM_WORLD, &request);
    wait_quietly(request);
    // When rank 0 says no search runs, every rank returns here and no list broadcast follows.
    if (!header[search_runs_field]) return false;
    if (own_rank() != 0) {
        settings.threads = static_cast<int>(header[threads_field]);
        settings.limits.length = static_cast<int>(header[length_field]);
        for (int k = 0; k < 3; k++) settings.limits.deadline[k] = static_cast<int>(header[deadline_field + k]);
        settings.exhaustive = header[exhaustive_field] != 0;
        // Sizes the receive buffer for the list broadcast; the sizes match on every rank because
        // they come from the same header.
        settings.list_text.resize(static_cast<size_t>(header[list_size_field]));
    }
    // Every rank skips this together when the size is zero, since &list_text[0] needs at least one
    // character.
    if (!settings.list_text.empty()) {
        MPI_Ibcast(&settings.list_text[0], static_cast<int>(settings.list_text.size()), MPI_CHAR, 0, MPI_COMM_WORLD,
                   &request);
        wait_quietly(request);
    }
    return true;
}

bool share_decision(bool go) {
    int word = go ? 1 : 0;
    MPI_Request request;
    MPI_Ibcast(&word, 1, MPI_INT, 0, MPI_COMM_WORLD, &request);
    wait_quietly(request);
    return word != 0;
}

std::vector<char> ready_message(int32_t threads, const std::string& fault) {
    std::vector<char> bytes(sizeof threads + fault.size());
    std::memcpy(bytes.data(), &threads, sizeof threads);
    std::copy(fault.begin(), fault.end(), bytes.begin() + sizeof threads);
    return bytes;
}

bool read_ready_message(const std::vector<char>& bytes, int32_t& threads, std::string& fault) {
    // A message shorter than the thread count is malformed. Nothing after it means the rank
    // reports no fault.
    if (bytes.size() < sizeof threads) return false;
    std::memcpy(&threads, bytes.data(), sizeof threads);
    fault.assign(bytes.begin() + sizeof threads, bytes.end());
    return true;
}

int own_rank() {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

int rank_count() {
    int count = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &count);
    return count;
}
