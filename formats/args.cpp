/*
 * Turns a subcommand's argument list into a command_line of operands, flags and option values,
 * checked against a table of accepted long options. It also reads whole numbers, durations and
 * help text from that line. parse_command_line fills the private maps that value_or, values_of,
 * flag and has then read. Once the whole list is seen, it refuses a second mention of standard
 * input. The number and duration readers report every bad value as a usage error that quotes the
 * text.
 */
#include "formats/args.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "formats/tool.h"

namespace {

// Linear search in table order; the first spec whose name matches wins, nullptr when none does.
const option_spec* find_option(const std::vector<option_spec>& options, const std::string& name) {
    for (const option_spec& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

// An option is "--x..." or "-x" with x not a digit; a lone "-" is an operand.
bool looks_like_option(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    return arg[1] == '-' || !std::isdigit(static_cast<unsigned char>(arg[1]));
}

// Whether an argument names standard input: "-" for a file, "@-" for a file of S-boxes.
bool names_standard_input(const std::string& arg) {
    return arg == "-" || arg == "@-";
}

// Standard input can be read once: a second argument that names it is a usage error.
void require_one_standard_input(const command_line& line, const std::map<std::string, std::vector<std::string>>& values) {
    // Counts names of standard input across all operands and every option's values, whichever
    // option they belong to.
    size_t named = 0;
    for (const std::string& operand : line.operands) named += names_standard_input(operand);
    for (const auto& [name, given] : values)
        for (const std::string& value : given) named += names_standard_input(value);
    if (named > 1) usage_error("standard input (- or @-) is named " + std::to_string(named) + " times; it can be read once");
}

}  // namespace

std::string command_line::value_or(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    // Each vector in values_ gets its first element when its key is created, so back() never meets
    // an empty one; "--seed 1 --seed 2" gives "2".
    return it == values_.end() ? fallback : it->second.back();
}

std::vector<std::string> command_line::values_of(const std::string& name) const {
    auto it = values_.find(name);
    // A copy, empty for an option never given.
    return it == values_.end() ? std::vector<std::string>() : it->second;
}

command_line parse_command_line(const std::vector<std::string>& args, const std::vector<option_spec>& options) {
    command_line line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" ends option parsing: every later argument is an operand, even one that looks like
        // an option. The standard-input check below still runs.
        if (arg == "--") {
            line.operands.insert(line.operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // Help returns at once, so later arguments are neither checked nor kept and the
        // standard-input check is skipped.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            return line;
        }
        // Negative numbers such as "-5" and a lone "-" land here as operands.
        if (!looks_like_option(arg)) {
            line.operands.push_back(arg);
            continue;
        }
        // The only short option is -h, handled above; any other single-dash argument is refused.
        if (arg.compare(0, 2, "--") != 0) usage_error("unknown option " + arg);
        const size_t equals = arg.find('=');
        // For "--seed=7" equals is 6 and the name is the 4 characters "seed"; without '=' the name
        // runs to the end.
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const option_spec* accepted = find_option(options, name);
        if (!accepted) usage_error("unknown option --" + name);
        if (!accepted->value_name) {
            if (equals != std::string::npos) usage_error("option --" + name + " takes no value");
            line.flags_.insert(name);
            continue;
        }
        // The value after '=' may be empty ("--out=" gives ""). Without '=' the next argument is
        // taken whatever it looks like, so "--out --json" gives --out the value "--json".
        if (equals != std::string::npos) {
            line.values_[name].push_back(arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            line.values_[name].push_back(args[++i]);
        } else {
            usage_error("option --" + name + " needs a value (" + accepted->value_name + ")");
        }
    }
    // Runs over the finished line so that operands and option values are counted together.
    require_one_standard_input(line, line.values_);
    return line;
}

void require_operands(const command_line& line, size_t at_least, size_t at_most,
                      const std::vector<std::string>& names) {
    const size_t n = line.operands.size();
    if (n < at_least) {
        // With names {"FILE", "TARGETS"}, at_least 2 and one operand, this is "TARGETS"; past the
        // end of names it is plain "operand".
        const std::string missing = n < names.size() ? names[n] : "operand";
        usage_error("missing argument " + missing);
    }
    if (n > at_most) usage_error("too many arguments: " + std::to_string(n - at_most) + " more than expected");
}

long whole_number_option(const command_line& line, const std::string& option, long least, long most) {
    return whole_number_value(option, line.value_or(option, ""), least, most);
}

long whole_number_value(const std::string& option, const std::string& text, long least, long most) {
    char* end = nullptr;
    // strtol leaves errno alone on success, so it is cleared first to tell ERANGE from a stale
    // value.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text is refused explicitly because strtol reads "" as 0 with end at the terminator;
    // trailing text, as in "5x", leaves *end nonzero.
    if (text.empty() || *end != '\0' || errno != 0 || value < least || value > most)
        usage_error("--" + option + " takes a whole number from " + std::to_string(least) + " to " +
                    std::to_string(most) + ", not \"" + printable(text) + "\"");
    return value;
}

double duration_option(const command_line& line, const std::string& option) {
    return duration_value(option, line.value_or(option, ""));
}

double duration_value(const std::string& option, const std::string& text) {
    const std::string units = "smh";
    // For "10m" the first non-digit is at 2, the last character, and a unit, so number is "10" and
    // scale 60, giving 600 seconds. "90" has no non-digit and gives 90 seconds at scale 1.
    const size_t digits = text.find_first_not_of("0123456789");
    const bool unit = digits != std::string::npos && digits + 1 == text.size() && units.find(text.back()) != std::string::npos;
    const std::string number = text.substr(0, unit ? digits : std::string::npos);
    const double scale = !unit ? 1 : text.back() == 'm' ? 60 : text.back() == 'h' ? 3600 : 1;
    // "1.5h" fails because its first non-digit is not the last character, "m" leaves number empty,
    // and "0s" is zero. At most nine digits keep std::stol within range. The empty check comes
    // first, so std::stol never sees "".
    if (number.empty() || number.size() > 9 || (digits != std::string::npos && !unit) || std::stol(number) == 0)
        usage_error("--" + option + " takes a duration such as 90s, 10m or 2h (or plain seconds), not \"" +
                    printable(text) + "\"");
    return static_cast<double>(std::stol(number)) * scale;
}

std::string option_help_lines(const char* flag, const char* value_name, const std::string& help) {
    constexpr size_t column = 20;
    std::string head = std::string("  --") + flag + (value_name ? std::string(" ") + value_name : "");
    // "  --seed N" is 10 characters and is padded to column 20; a head of 20 or more ends its
    // line, and the help starts on the next, 20 spaces in.
    head += head.size() < column ? std::string(column - head.size(), ' ') : "\n" + std::string(column, ' ');
    std::string lines = help;
    // Each newline in the help gets 20 spaces after it; the next search starts at at+1 and passes
    // over those spaces.
    for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1))
        lines.insert(at + 1, column, ' ');
    return head + lines + "\n";
}
