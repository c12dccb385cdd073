#include "foundation/out_of_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include <unistd.h>

namespace {
// How the process reports a failed allocation on its way out: process-wide, like the exit it
// ends in.
std::string stderr_prefix;
bool to_stderr = false;
std::atomic<void (*)(void*)> before_end{nullptr};
std::atomic<void*> before_end_context{nullptr};

// Writes text to fd, ignoring a failure: the process is about to end.
void write_raw(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// Whether running out of memory is also reported on the console (worker ranks have none).
bool memory_fault_on_console = true;

void out_of_memory() {
    static const char message[] = "Out of memory\n";
    if (void (*first)(void*) = before_end.load()) first(before_end_context.load());
    std::cout.flush();
    if (memory_fault_on_console) write_raw(1, message, sizeof message - 1);
    if (to_stderr) {
        std::cerr.flush();
        write_raw(2, stderr_prefix.data(), stderr_prefix.size());
        write_raw(2, "out of memory\n", 14);
    }
    // Ends at once, without running destructors, so that other threads still running cannot
    // race with the teardown of the streams and tables they use.
    std::_Exit(1);
}
}  // namespace

void end_on_out_of_memory(bool on_console) {
    memory_fault_on_console = on_console;
    std::set_new_handler(out_of_memory);
}

void call_before_out_of_memory(void (*first)(void*), void* context) {
    before_end.store(nullptr);
    before_end_context.store(context);
    before_end.store(first);
}

void report_out_of_memory_on_stderr(const std::string& prefix) {
    stderr_prefix = prefix;
    to_stderr = true;
}

void broken_invariant(const std::string& what) {
    std::fflush(nullptr);
    std::fprintf(stderr, "internal error: %s\n", what.c_str());
    std::abort();
}
