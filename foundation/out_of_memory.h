// The one way a program built on the library may choose to end on its own: a failed allocation.
// Faults of input and I/O are thrown as the library's error; broken invariants are reported by
// broken_invariant. Nothing here runs unless a program's main asks for it.
#pragma once

#include <string>

// From now on a failed allocation, in any thread, ends the process with status 1 and one line,
// "Out of memory" on standard output unless on_console is false, and "out of memory" after the
// standard-error prefix when one is set, instead of an uncaught exception. Nothing is allocated
// on the way out.
void end_on_out_of_memory(bool on_console = true);

// The prefix of the line on standard error with which a failed allocation ends the process
// ("sbtool search: "): set by a program whose errors belong there.
void report_out_of_memory_on_stderr(const std::string& prefix);

// A function the out-of-memory end calls, with `context`, before it writes anything (a live
// status line on the terminal clears itself there), or nullptr for none.
void call_before_out_of_memory(void (*first)(void*), void* context);

// A broken invariant: a fault of this program, never of its input or its machine. Writes
// "internal error: " and `what` on standard error and aborts, in every build, as a failed
// assert does where assertions are compiled in.
[[noreturn]] void broken_invariant(const std::string& what);
