// sbtool prove: proven lower bounds, length by length, for each named S-box.
#include "cli/commands.h"
#include "prove/proof_console.h"

int prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run_proof_console(args, out, err, proof_console{});
}
