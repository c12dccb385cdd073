#!/bin/sh
# Writes a manual page (roff, man macros) on standard output from a program's --help text on
# standard input: help-to-man.sh PAGE SUMMARY SOURCE [SEE_ALSO...]
#   PAGE      the page's name, "sbtool-search"; it is section 1
#   SUMMARY   the line after the name in NAME
#   SOURCE    the program and version the page documents, "sbtool 1.0.0"
#   SEE_ALSO  pages named at the end, "sbtool"
# The help's usage lines (up to the first blank line) make SYNOPSIS, the rest DESCRIPTION:
# unindented lines are filled paragraphs; an indented run whose entries start with "-" (the
# options), or that follows a one-word heading such as "Subcommands:", is a list of tagged
# entries (the entry's term, then its text after two blanks or on the lines indented below
# it); any other indented run (a format, a command), and a usage quoted later with the lines
# it wraps onto, are kept line for line.
set -eu
page=$1 summary=$2 source=$3
shift 3
upper=$(printf '%s' "$page" | tr 'a-z' 'A-Z')
awk -v page="$page" -v upper="$upper" -v summary="$summary" -v source="$source" -v see="$*" '
# Text for roff: backslashes, minus signs and a leading dot or quote escaped.
function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    if (s ~ /^[.'"'"']/) s = "\\&" s
    return s
}
function indent(s) { match(s, /^ */); return RLENGTH }
function strip(s) { sub(/^ +/, "", s); return s }
# Ends the indented run held in run[1..n], as a list of entries or line for line.
function flush_run(    i, k, term, text, entries) {
    if (n == 0) return
    k = indent(run[1])
    entries = (strip(run[1]) ~ /^-/) || heading
    for (i = 1; entries && i <= n; i++)
        if (indent(run[i]) < k) entries = 0
    if (entries) {
        for (i = 1; i <= n; i++) {
            if (indent(run[i]) == k) {
                term = strip(run[i]); text = ""
                if (match(term, /  +/)) { text = substr(term, RSTART + RLENGTH); term = substr(term, 1, RSTART - 1) }
                print ".TP"
                print "\\fB" roff(term) "\\fR"
                if (text != "") print roff(text)
            } else {
                print roff(strip(run[i]))
            }
        }
    } else {
        print ".PP"
        print ".nf"
        for (i = 1; i <= n; i++) print roff(run[i])
        print ".fi"
    }
    n = 0
    after_run = 1
}
BEGIN {
    print ".TH " upper " 1 \"\" \"" source "\" \"User Commands\""
    print ".SH NAME"
    print roff(page) " \\- " roff(summary)
    print ".SH SYNOPSIS"
    print ".nf"
    part = "usage"
}
part == "usage" && /^$/ { print ".fi"; print ".SH DESCRIPTION"; part = "text"; fresh = 1; next }
part == "usage" { sub(/^usage: /, ""); sub(/^       /, ""); print roff($0); next }
usage && /^ / { print roff($0); next }
usage { print ".fi"; usage = 0 }
/^$/ { flush_run(); fresh = 1; heading = 0; next }
/^ / { run[++n] = $0; next }
/^usage: / { flush_run(); print ".PP"; print ".nf"; print roff($0); usage = 1; fresh = 0; after_run = 0; next }
{
    flush_run()
    if (fresh || after_run) print ".PP"
    fresh = 0
    after_run = 0
    heading = $0 ~ /^[A-Z][a-z]*:$/
    print roff($0)
}
END {
    if (part == "usage" || usage) print ".fi"
    flush_run()
    if (see != "") {
        print ".SH \"SEE ALSO\""
        count = split(see, pages, " ")
        for (i = 1; i <= count; i++) print ".BR " roff(pages[i]) " (1)" (i < count ? "," : "")
    }
}'
