#!/usr/bin/env bash
# Fails, naming each offending line, when an #include "LAYER/..." runs against layers.txt: a
# file may include its own layer and the layers below it that layers.txt lets it reach.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A deps
layers=()
while IFS=: read -r layer rest; do
  [[ $layer =~ ^[a-z_]+$ ]] || continue
  layers+=("$layer")
  deps[$layer]=$rest
done < <(grep -v '^#' layers.txt)

# reach[L]: L and every layer below it that it may include, through the declared ones.
declare -A reach
for layer in "${layers[@]}"; do
  todo=($layer) seen=" "
  while ((${#todo[@]})); do
    l=${todo[0]} todo=("${todo[@]:1}")
    [[ $seen == *" $l "* ]] && continue
    seen+="$l "
    [[ -v deps[$l] ]] || { echo "layers.txt: $layer depends on unknown layer $l" >&2; exit 1; }
    todo+=(${deps[$l]})
  done
  reach[$layer]=$seen
done

bad=0
for layer in "${layers[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*} rest=${hit#*:} line=${rest%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$rest")
    [[ -v deps[$target] ]] || continue   # not a layer's header (a generated or system path)
    if [[ ${reach[$layer]} != *" $target "* ]]; then
      echo "$file:$line: includes $target/, which layer $layer may not (see layers.txt)" >&2
      bad=1
    fi
  done < <(grep -nE '^#include "[a-z_]+/' "$layer"/*.cpp "$layer"/*.h 2>/dev/null | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done
for dir in */; do
  dir=${dir%/}
  case $dir in tests|bench|docs|data|packaging|scripts|cmake|build*|.*) continue ;; esac
  if [[ ! -v deps[$dir] ]] && compgen -G "$dir/*.[ch]*" >/dev/null; then
    echo "$dir/: a folder of code that layers.txt does not place" >&2
    bad=1
  fi
done
((bad == 0)) && echo "layers: every include runs down"
exit $bad
