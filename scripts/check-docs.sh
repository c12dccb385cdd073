#!/usr/bin/env bash
# Checks the documentation: the README stays an entry page (at most 200 lines), and every
# relative link in README.md, data/README.md and docs/*.md leads to a file that exists and, with
# a #fragment into a Markdown file, to one of its headings (anchors as GitHub makes them).
# Prints one line per fault and ends with status 1 if there is any.
#   scripts/check-docs.sh [ROOT]   (default: the checkout this script lives in)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}

lines=$(wc -l < README.md)
if [ "$lines" -gt 200 ]; then
    fault "README.md: $lines lines, more than 200; move the detail into docs/"
fi

# The anchors of a Markdown file's headings (outside code blocks), one a line.
anchors() {
    awk '/^```/ { code = !code } !code && /^#+ / { print }' "$1" |
        sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# Normalises a relative path (a/b/../c -> a/c) without touching the file system.
normalise() {
    local IFS=/ part out=()
    for part in $1; do
        case "$part" in
            '' | .) ;;
            ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
            *) out+=("$part") ;;
        esac
    done
    echo "${out[*]}"
}

for page in README.md data/README.md docs/*.md; do
    [ -f "$page" ] || continue
    dir=$(dirname "$page")
    # Links outside code blocks and inline code: [text](target).
    while IFS= read -r target; do
        case "$target" in
            http://* | https://* | mailto:*) continue ;;
        esac
        file=${target%%#*}
        fragment=
        [ "$target" != "$file" ] && fragment=${target#*#}
        if [ -z "$file" ]; then
            path=$page
        else
            path=$(normalise "$dir/$file")
        fi
        if [ ! -e "$path" ]; then
            fault "$page: link to $target: no file $path"
            continue
        fi
        if [ -n "$fragment" ] && [[ "$path" == *.md ]]; then
            anchors "$path" | grep -qxF -- "$fragment" ||
                fault "$page: link to $target: $path has no heading with the anchor #$fragment"
        fi
    done < <(awk '/^```/ { code = !code; next } !code && !/^    / { print }' "$page" |
                 sed -E 's/`[^`]*`//g' | grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\(//; s/\)$//')
done

if [ "$faults" -gt 0 ]; then
    echo "check-docs: $faults fault(s) in the documentation" >&2
    exit 1
fi
echo "check-docs: README.md $lines lines; every relative link resolves"
