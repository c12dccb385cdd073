// The machine's memory, against which a table's size is checked before it is allocated: a
// table larger than the memory cannot be held, and asking the system for it ends in a bare
// failed allocation (or, once its pages are touched, in the out-of-memory killer).
#pragma once

#include <cstddef>
#include <string>

// The machine's physical memory in bytes; 0 when the system does not tell.
size_t machine_memory();

// Refuses a table of `bytes` that exceeds the machine's physical memory: throws the library's
// error (usage status) as one line naming `option` (the command-line option that sets the size,
// "--memory"), the size, the machine's memory and a size to give instead. Does nothing when the
// size fits or the memory is unknown.
void check_memory_fits(size_t bytes, const char* option);

// A size as options take it: "512M", "4G", "65536K", or plain bytes where no unit divides it.
std::string memory_size_text(size_t bytes);
