// sbtool analyze: the cryptographic properties of S-boxes, from the Sbox and ANF classes and
// the difference and linear tables.
#include <ostream>
#include <sstream>

#include "formats/args.h"
#include "formats/json.h"
#include "formats/names.h"
#include "analysis/sbox_properties.h"
#include "formats/sbox_text.h"
#include "analysis/svg.h"
#include "cli/commands.h"

namespace {

// Printed on its own when the command line asks for help; the command then returns 0 before the
// --svg value or the operands are looked at, so help works even with no S-box given.
const char* const help_text =
    "usage: sbtool analyze [--tables] [--json] SBOX...\n"
    "       sbtool analyze --svg ddt|lat SBOX\n"
    "\n"
    "Prints, for each S-box (sixteen decimal values separated by commas or blanks, sixteen\n"
    "hexadecimal digits, or @FILE), a block of lines:\n"
    "\n"
    "  name          the name an @FILE gives it (the comment after it), when it has one\n"
    "  sbox          the values S(0) .. S(15)\n"
    "  hex           the same as sixteen hexadecimal digits\n"
    "  bijection     yes or no\n"
    "  inverse       the inverse S-box, or \"none\" when S is not a bijection\n"
    "  inverse hex   the same as sixteen hexadecimal digits\n"
    "  involution    yes when S(S(x)) = x for every x, else no\n"
    "  uniformity    the differential uniformity: the largest entry of the difference table\n"
    "                over non-zero input differences (4 for the optimal 4-bit S-boxes)\n"
    "  linearity     the largest |count - 8| of the linear table over non-zero output masks,\n"
    "                count being on how many of the 16 inputs the approximation holds (4 for\n"
    "                the optimal 4-bit S-boxes)\n"
    "  nonlinearity  8 - linearity: the least distance of a non-zero combination of output\n"
    "                bits to an affine function\n"
    "  diff branch   the differential branch number: the least wt(x XOR x') +\n"
    "                wt(S(x) XOR S(x')) over x != x'\n"
    "  lin branch    the linear branch number: the least wt(a) + wt(b) over masks a, b, not\n"
    "                both zero, whose approximation does not hold on exactly 8 inputs\n"
    "  max_xor       the largest entry of the difference distribution table over non-zero\n"
    "                input and output differences\n"
    "  max_lat       the largest count of the linear approximation table over non-zero input\n"
    "                and output masks: of the 16 inputs, on how many the approximation holds\n"
    "  single        1 when a one-bit input difference can give an output difference of at\n"
    "                most one bit, else 0\n"
    "  fixed points  the inputs x with S(x) = x, or \"none\"\n"
    "  bit i         for each output bit: its algebraic degree, its ANF as 16 coefficients\n"
    "                (monomial m first at position m) and as a polynomial over x0..x3\n"
    "\n"
    "  --tables  also print the difference table (row: input difference a, column: output\n"
    "            difference b, entry: the inputs x with S(x) XOR S(x XOR a) = b) and the\n"
    "            linear table (row: input mask a, column: output mask b, entry: count - 8)\n"
    "  --json    print one JSON document instead: {\"sboxes\": [...]}, one object per S-box\n"
    "            with the fields above (and the tables with --tables)\n"
    "  --svg ddt|lat  print the difference table (ddt) or the linear table (lat) of one S-box\n"
    "            as a picture instead: an SVG heat map, each cell coloured by its entry and\n"
    "            showing it\n"
    "\n"
    "Blocks are separated by a blank line. Values outside 0..15 are an error; a non-bijective\n"
    "S-box is analysed all the same.\n";

// "tables" and "json" are bare flags; "svg" takes a value shown as ddt|lat, and analyze_command
// itself refuses any value other than those two.
const std::vector<option_spec> options = {{"tables", nullptr}, {"json", nullptr}, {"svg", "ddt|lat"}};

// Writes a 16 by 16 table with hexadecimal row and column labels, every entry right-aligned in a
// field of four characters so that the columns line up under their labels.
void print_table(const char* title, const sbox_table& table, std::ostream& out) {
    static const char digits[] = "0123456789abcdef";
    out << title << "\n   ";
    // Each column label takes four characters ("   b"), the same width as an entry below it.
    for (int b = 0; b < 16; ++b) out << "   " << digits[b];
    out << "\n";
    for (int a = 0; a < 16; ++a) {
        // The row label " a " is three characters wide, matching the three blanks written after
        // the title, so the labels of the header sit over their columns.
        out << " " << digits[a] << " ";
        for (int b = 0; b < 16; ++b) {
            const std::string entry = std::to_string(table[a][b]);
            // The padding is four minus the entry's length: a difference entry lies in 0..16 and a
            // linear entry (count - 8) in -8..8, so each has at most three characters and gets at
            // least one blank, e.g. "-4" becomes "  -4".
            out << std::string(4 - entry.size(), ' ') << entry;
        }
        out << "\n";
    }
}

// Writes one text block: fixed-width labels of fourteen characters, the name line only for a named
// S-box, the four output bits one line each, and both tables only when tables is set.
void print_text(const std::string& name, const analysis& a, bool tables, std::ostream& out) {
    const sbox_figures& f = a.figures;
    if (!name.empty()) out << "name          " << shown_name(name) << "\n";
    out << "sbox          " << values_text(a.values) << "\n";
    out << "hex           " << hex_text(a.values) << "\n";
    out << "bijection     " << (a.bijective ? "yes" : "no") << "\n";
    // For a non-bijection a.inverse is not printed at all; both inverse lines say "none" instead.
    out << "inverse       " << (a.bijective ? values_text(a.inverse) : "none") << "\n";
    out << "inverse hex   " << (a.bijective ? hex_text(a.inverse) : "none") << "\n";
    out << "involution    " << (f.involution ? "yes" : "no") << "\n";
    out << "uniformity    " << f.uniformity << "\n";
    out << "linearity     " << f.linearity << "\n";
    out << "nonlinearity  " << f.nonlinearity << "\n";
    out << "diff branch   " << f.differential_branch << "\n";
    out << "lin branch    " << f.linear_branch << "\n";
    out << "max_xor       " << a.max_xor << "\n";
    out << "max_lat       " << a.max_lat << "\n";
    out << "single        " << a.single << "\n";
    std::string fixed;
    // Joins the fixed points with two blanks, e.g. fixed points 0 and 5 give "0  5"; with none the
    // string stays empty and the line reads "none".
    for (int x : a.fixed_points) fixed += (fixed.empty() ? "" : "  ") + std::to_string(x);
    out << "fixed points  " << (fixed.empty() ? "none" : fixed) << "\n";
    for (int i = 0; i < 4; ++i)
        out << "bit " << i << "         degree " << a.degrees[i] << "  anf " << a.anf[i] << "  " << a.polynomials[i]
            << "\n";
    // The tables are not part of the analysis; they are computed from the values only here, when
    // asked for.
    if (!tables) return;
    print_table("difference table (row: input difference a, column: output difference b)",
                difference_table(a.values), out);
    print_table("linear table (row: input mask a, column: output mask b, entry: count - 8)", linear_table(a.values),
                out);
}

// A table becomes an array of sixteen rows, row a first, each row one array of its sixteen
// entries.
void write_table(json_writer& json, const sbox_table& table) {
    json.begin_array();
    for (const auto& row : table) json.values(row);
    json.end_array();
}

// Writes one object per S-box with the same keys in the same order for every S-box, so that
// readers can rely on them.
void write_json(const sourced_sbox& source, const analysis& a, bool tables, json_writer& json) {
    const sbox_figures& f = a.figures;
    json.begin_object();
    // Unlike the text block, which leaves the name line out, every object has a name: the
    // hexadecimal digits of the S-box when it has none of its own.
    json.key("name").value(source.name.empty() ? hex_text(a.values) : source.name);
    json.key("sbox").value(hex_text(a.values));
    json.key("values").values(a.values);
    json.key("bijection").value(a.bijective);
    if (a.bijective) {
        json.key("inverse").value(hex_text(a.inverse));
        json.key("inverse_values").values(a.inverse);
    } else {
        // A non-bijection keeps both inverse keys, set to null, rather than dropping them.
        json.key("inverse").null();
        json.key("inverse_values").null();
    }
    json.key("involution").value(f.involution);
    json.key("differential_uniformity").value(f.uniformity);
    json.key("linearity").value(f.linearity);
    json.key("nonlinearity").value(f.nonlinearity);
    json.key("differential_branch_number").value(f.differential_branch);
    json.key("linear_branch_number").value(f.linear_branch);
    json.key("max_xor").value(a.max_xor);
    json.key("max_lat").value(a.max_lat);
    json.key("single").value(a.single);
    json.key("fixed_points").values(a.fixed_points);
    // Four objects, output bit 0 first, as in the "bit i" lines of the text form.
    json.key("bits").begin_array();
    for (int i = 0; i < 4; ++i) {
        json.begin_object();
        json.key("degree").value(a.degrees[i]);
        json.key("anf").value(a.anf[i]);
        json.key("polynomial").value(a.polynomials[i]);
        json.end_object();
    }
    json.end_array();
    // The table keys appear only with --tables.
    if (tables) {
        json.key("difference_table");
        write_table(json, difference_table(a.values));
        json.key("linear_table");
        write_table(json, linear_table(a.values));
    }
    json.end_object();
}

}  // namespace

// Validates the whole command line before analysing anything, then builds all output in a string
// stream and copies it to out only at the end, so a step that throws leaves out with no partial
// block.
int analyze_command(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    // Empty when --svg is absent; the value test below is made only when the option is present.
    const std::string which = line.value_or("svg", "");
    if (line.has("svg") && which != "ddt" && which != "lat")
        usage_error("--svg takes ddt or lat, not \"" + printable(which) + "\"");
    // A picture shows one table on its own, so --svg cannot be combined with either output form.
    if (line.has("svg") && (line.flag("tables") || line.flag("json")))
        usage_error("--svg draws a table as a picture: give it without --tables and --json");
    // At least one operand is required, with no upper limit.
    require_operands(line, 1, SIZE_MAX, {"SBOX"});
    const std::vector<sourced_sbox> sboxes = expand_sbox_args(line.operands, false);
    // Operands can expand to nothing when every @FILE named holds no S-box; that is refused here.
    if (sboxes.empty()) data_error("no S-boxes given (the files hold none)");
    const bool tables = line.flag("tables");
    std::ostringstream text;
    if (line.has("svg")) {
        if (sboxes.size() != 1)
            data_error("--svg draws the table of one S-box, and " + std::to_string(sboxes.size()) + " are given: name one");
        // The title names the S-box by its @FILE name when it has one, else by its hexadecimal
        // digits.
        const std::string name = sboxes[0].name.empty() ? hex_text(sboxes[0].values) : shown_name(sboxes[0].name);
        text << (which == "ddt"
                     ? table_svg(difference_table(sboxes[0].values), table_kind::difference, "Difference table of " + name)
                     : table_svg(linear_table(sboxes[0].values), table_kind::linear, "Linear table of " + name));
    } else if (line.flag("json")) {
        json_writer json(text);
        json.begin_object().key("sboxes").begin_array();
        for (const sourced_sbox& s : sboxes) write_json(s, analyze(s.values), tables, json);
        json.end_array().end_object().finish();
    } else {
        for (size_t k = 0; k < sboxes.size(); ++k) {
            // A blank line goes between blocks only, never before the first or after the last.
            if (k) text << "\n";
            print_text(sboxes[k].name, analyze(sboxes[k].values), tables, text);
        }
    }
    out << text.str();
    return 0;
}
