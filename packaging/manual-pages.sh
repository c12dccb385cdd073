#!/bin/sh
# Makes the manual pages, gzip-compressed, in OUT from the programs' own help:
#   manual-pages.sh OUT PRGS1 SBTOOL [SBTOOL_MPI]
# prgs1.1 from prgs1.h2m (prgs1's usage is one sentence); sbtool.1 from sbtool --help and
# sbtool-SUB.1 from sbtool SUB --help for every subcommand that sbtool --help lists;
# sbtool-mpi.1 and sbtool-mpi-SUB.1 likewise when sbtool-mpi is given. A program that fails
# to print its help, or prints none, stops the build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1 prgs1=$2 sbtool=$3 mpi=${4:-}
mkdir -p "$out"
rm -f "$out"/*.1 "$out"/*.1.gz

# help_of PROGRAM ARGUMENTS...: the program's help, which must not be empty.
help_of() {
    text=$("$@" </dev/null)
    [ -n "$text" ] || { echo "manual-pages.sh: $* printed no help" >&2; exit 1; }
    printf '%s\n' "$text"
}

# page NAME SUMMARY SOURCE SEE_ALSO... < help: writes OUT/NAME.1.
page() {
    sh "$here/help-to-man.sh" "$@" >"$out/$1.1"
}

# The lines "  NAME  SUMMARY" of the "Subcommands:" block of sbtool --help.
subcommands() {
    awk '/^Subcommands:$/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print }'
}

version=$("$sbtool" --version)
help=$(help_of "$sbtool" --help)
names=$(printf '%s\n' "$help" | subcommands | awk '{ print $1 }')
[ -n "$names" ] || { echo "manual-pages.sh: sbtool --help lists no subcommands" >&2; exit 1; }
see=""
for name in $names; do see="$see sbtool-$name"; done
[ -z "$mpi" ] || see="$see sbtool-mpi"
printf '%s\n' "$help" |
    page sbtool "prepare, check and summarise the S-box program search of prgs1" "$version" prgs1 $see
printf '%s\n' "$help" | subcommands | while read -r name summary; do
    text=$(help_of "$sbtool" "$name" --help)
    printf '%s\n' "$text" | page "sbtool-$name" "$summary" "$version" sbtool
done

if [ -n "$mpi" ]; then
    version=$("$mpi" --version)
    help=$(help_of "$mpi" --help)
    # Its subcommands are the words after "sbtool-mpi" in its usage lines.
    names=$(printf '%s\n' "$help" | sed -n 's/^.*P sbtool-mpi \([a-z][a-z]*\) .*$/\1/p')
    see=""
    for name in $names; do see="$see sbtool-mpi-$name"; done
    # Its help is its usage lines alone: the page says what the subcommands' pages hold.
    printf '%s\n\n%s\n%s\n' "$help" \
        "Runs sbtool's subcommands$(printf ' %s,' $names | sed 's/,$//') across the ranks of an MPI job, with" \
        "the results sbtool gives; the page of each subcommand, made from its --help, gives its options." |
        page sbtool-mpi "the S-box program search of prgs1 across the ranks of an MPI job" "$version" sbtool $see
    for name in $names; do
        text=$(help_of "$mpi" "$name" --help)
        printf '%s\n' "$text" | page "sbtool-mpi-$name" "sbtool $name across the ranks of an MPI job" "$version" \
            sbtool-mpi "sbtool-$name"
    done
fi

# prgs1: its sections as prgs1.h2m gives them, "[SECTION]" a line each.
{
    echo ".TH PRGS1 1 \"\" \"$("$prgs1" --version)\" \"User Commands\""
    echo ".SH NAME"
    echo "prgs1 \\- search short register\\-machine programs that compute 4\\-bit S\\-boxes"
    sed -e 's/^\[\([A-Z]*\)\]$/.SH \1/' -e 's/^\[\(.*\)\]$/.SH "\1"/' "$here/prgs1.h2m"
} >"$out/prgs1.1"

# Compressed as Debian keeps manual pages: best compression, no name or time stamp inside, so
# that the same pages make the same bytes.
for file in "$out"/*.1; do gzip -9nf "$file"; done
