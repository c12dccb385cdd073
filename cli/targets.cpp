// sbtool targets: writes a target list for the search from S-boxes and their variants.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/targets.h"
#include "cli/commands.h"
#include "formats/args.h"
#include "formats/sbox_text.h"
#include "formats/tool.h"

namespace {

// Printed whole for --help; the four flags it lists are the entries of options below.
const char* const help_text =
    "usage: sbtool targets [options] SBOX...\n"
    "\n"
    "Writes a target list for the search (the file it reads as sb2.txt) to standard output:\n"
    "one S-box a line, sixteen decimal values separated by two blanks. Each SBOX is sixteen\n"
    "decimal values separated by commas or blanks, sixteen hexadecimal digits (\"0x\" before\n"
    "them, or eight blank-separated pairs, as sbtool --help says), or @FILE for a file of them\n"
    "(one a line; blank lines and # comments allowed; @- reads standard input). The options add\n"
    "variants of each S-box:\n"
    "\n"
    "  --inverse   also its inverse\n"
    "  --perms     all 24 permutations of the input bits (numbered as the search numbers them)\n"
    "  --in-xor    all 16 constants XORed to the input\n"
    "  --out-xor   all 16 constants XORed to the output\n"
    "\n"
    "Variants are written in this order: for each SBOX (an @FILE in place, in file order), for\n"
    "S then its inverse, for each permutation k, input constant c and output constant e, the\n"
    "S-box x -> base(P_k(x XOR c)) XOR e. A variant with the same set of coordinate functions\n"
    "as an earlier one is written once: the search treats them as one target.\n"
    "\n"
    "Every S-box must be a bijection. The list must fit the search's loader: at most 36900\n"
    "records, 2680 distinct coordinate functions, 250000 distinct triples of coordinate\n"
    "functions and 2770 distinct smallest coordinate functions; a list that does not is refused\n"
    "with the capacity and the excess. A summary line goes to standard error.\n"
    "\n"
    "The bundled lists are made with:\n"
    "  sbtool targets --inverse --perms @data/cipher-sboxes.txt > data/ciphers.txt\n"
    "  sbtool targets --inverse --perms c56b90ad3ef84712 > data/present.txt\n";

// Each entry is read below with line.flag, so none of them takes a value.
const std::vector<option_spec> options = {
    {"inverse", nullptr}, {"perms", nullptr}, {"in-xor", nullptr}, {"out-xor", nullptr}};

}  // namespace

int targets_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    // At least one SBOX operand is required, with no upper bound.
    require_operands(line, 1, SIZE_MAX, {"SBOX"});
    variant_options o;
    o.inverse = line.flag("inverse");
    o.perms = line.flag("perms");
    o.in_xor = line.flag("in-xor");
    o.out_xor = line.flag("out-xor");
    // Operands expand to S-boxes, with each @FILE read in place. The emptiness check after this is
    // still needed: every operand may be an @FILE that holds only blank lines or comments.
    const std::vector<sourced_sbox> sboxes = expand_sbox_args(line.operands, true);
    if (sboxes.empty()) data_error("no S-boxes given (the files hold none)");
    // The whole variant list is built, counted and checked against the loader's capacities before
    // anything is written. A refused list therefore leaves standard output empty.
    const std::vector<Sbox> list = target_variants(sboxes, o);
    const list_counts counts = count_list(list);
    const std::string faults = capacity_faults(counts);
    if (!faults.empty()) data_error("the search cannot load this list: " + faults);
    // One S-box a line, in the order target_variants gave them.
    for (const Sbox& s : list) out << s << "\n";
    // The summary goes to standard error, so standard output holds only the list and can be
    // redirected straight to a target file.
    err << "sbtool targets: " << counts.records << " records, " << counts.components << " components, "
        << counts.triples << " triples\n";
    return 0;
}
