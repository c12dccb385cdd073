// The one command-line parser of sbtool's subcommands: long options (flags or options with a
// value), operands, and --help.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// One option a subcommand accepts: "--name", with a value when value_name is set.
struct option_spec {
    const char* name;        // without the leading "--"
    const char* value_name;  // nullptr for a flag
};

class command_line {
public:
    bool help = false;
    std::vector<std::string> operands;

    bool flag(const std::string& name) const { return flags_.count(name) != 0; }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // The option's value, or fallback when the option was not given; the last one when it was
    // given several times.
    std::string value_or(const std::string& name, const std::string& fallback) const;
    // Every value given to the option, in command-line order.
    std::vector<std::string> values_of(const std::string& name) const;

private:
    friend command_line parse_command_line(const std::vector<std::string>&, const std::vector<option_spec>&);
    std::map<std::string, std::vector<std::string>> values_;
    std::set<std::string> flags_;
};

// Parses args against the accepted options. An option takes its value from "--name=VALUE" or
// from the next argument; "--" makes every later argument an operand. "--help" or "-h" sets
// help and stops the parse. An unknown option, a missing value or a value given to a flag is
// a usage error. An argument that starts with "-" followed by a digit is an operand (so that
// a malformed S-box such as "-1,2,..." is reported as bad data, not as an option). A lone "-"
// is an operand too; "-" and "@-" name standard input, and naming it twice (as operands or as
// option values) is a usage error, since it can be read once.
command_line parse_command_line(const std::vector<std::string>& args, const std::vector<option_spec>& options);

// Checks that the operand count lies in [at_least, at_most]; names the first missing operand
// from names, or says how many are too many. A usage error otherwise.
void require_operands(const command_line& line, size_t at_least, size_t at_most,
                      const std::vector<std::string>& names);

// A whole number from `least` to `most` given to --OPTION; a usage error "--OPTION takes a whole
// number from LEAST to MOST, not "TEXT"" otherwise.
long whole_number_option(const command_line& line, const std::string& option, long least, long most);
// A duration given to --OPTION: "90s", "10m", "2h" or plain seconds, above 0; a usage error
// "--OPTION takes a duration such as ..." otherwise.
double duration_option(const command_line& line, const std::string& option);
// The same checks of a value given as text to --OPTION.
long whole_number_value(const std::string& option, const std::string& text, long least, long most);
double duration_value(const std::string& option, const std::string& text);
// One option's lines in a help: "  --FLAG VALUE" and the help from column 20 on (on the next
// line when the flag is longer), each further line of help indented to column 20.
std::string option_help_lines(const char* flag, const char* value_name, const std::string& help);

// One option of a command's table: its flag and value on the command line (and its keyword in
// the library and Python), its help after the option column ("\n" between lines), how its text
// is read into the options (a usage error naming the flag when it is not what the option
// takes), and whether it may be given several times (each value read in turn).
template <class Options>
struct option_row {
    const char* flag;
    const char* value_name;  // nullptr for a flag
    const char* help;
    void (*store)(Options&, const std::string& text);
    bool repeatable = false;
};

// The table for parse_command_line.
template <class Options>
std::vector<option_spec> option_specs(const std::vector<option_row<Options>>& table) {
    std::vector<option_spec> accepted;
    for (const option_row<Options>& row : table) accepted.push_back({row.flag, row.value_name});
    return accepted;
}

// The help lines of every option of the table.
template <class Options>
std::string options_help(const std::vector<option_row<Options>>& table) {
    std::string help;
    for (const option_row<Options>& row : table) help += option_help_lines(row.flag, row.value_name, row.help);
    return help;
}

// Reads the options given on a command line into o, in the table's order.
template <class Options>
void read_options(const command_line& line, const std::vector<option_row<Options>>& table, Options& o) {
    for (const option_row<Options>& row : table) {
        if (!row.value_name) {
            if (line.flag(row.flag)) row.store(o, "");
        } else if (row.repeatable) {
            for (const std::string& value : line.values_of(row.flag)) row.store(o, value);
        } else if (line.has(row.flag)) {
            row.store(o, line.value_or(row.flag, ""));
        }
    }
}

// Sets the option of the table with this flag from text; false when the table has none.
template <class Options>
bool set_option(Options& o, const std::vector<option_row<Options>>& table, const std::string& flag,
                const std::string& text) {
    for (const option_row<Options>& row : table)
        if (flag == row.flag) {
            row.store(o, text);
            return true;
        }
    return false;
}
