// A table's size checked against the machine's memory before the table is allocated.
#include <gtest/gtest.h>

#include "foundation/machine_memory.h"
#include "include/sboxsearch.h"

namespace {

// machine_memory itself must fit, while one byte more, and 100 TiB, must raise an error with
// status 2. The message names the option and the asked size, and suggests a size that fits, ending
// in G or else taken as M.
TEST(MachineMemory, SizesBeyondItAreRefusedNamingTheOptionAndASizeThatFits) {
    const size_t memory = machine_memory();
    EXPECT_NO_THROW(check_memory_fits(memory, "--memory"));
    for (const size_t asked : {memory + 1, size_t{100} << 40}) {
        try {
            check_memory_fits(asked, "--memory");
            ADD_FAILURE() << asked << " bytes fit a machine of " << memory;
        } catch (const sboxsearch::error& e) {
            const std::string message = e.what(), such = "give less, such as --memory ";
            EXPECT_EQ(e.status(), 2);
            EXPECT_EQ(message.rfind("--memory " + memory_size_text(asked) + " is more than this machine's memory (", 0), 0u);
            const std::string suggested = message.substr(message.find(such) + such.size());
            EXPECT_LE(std::stoull(suggested) << (suggested.back() == 'G' ? 30 : 20), memory) << message;
        }
    }
    // 100 << 40 bytes is 102400 GiB, and 1536 KiB plus 1024 bytes is 1537 KiB.
    EXPECT_EQ(memory_size_text(size_t{100} << 40), "102400G");
    EXPECT_EQ(memory_size_text((size_t{1536} << 10) + 1024), "1537K");
}

}  // namespace
