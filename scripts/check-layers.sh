#!/usr/bin/env bash
# Checks that each folder of src/ includes only headers of its own folder and of the folders
# below it in the layer table of docs/architecture.md (the table under "## Layers": one row a
# folder, the highest first, the folder in the first column as `name/`). Fails, naming the file,
# the line and the rule, on an #include "folder/..." that runs up the table or sideways to a
# folder of the same height, on a folder of src/ that the table lacks, and on an include of a
# folder the table lacks.
#   scripts/check-layers.sh [SOURCE_DIR [TABLE_FILE]]   (defaults: src, docs/architecture.md)
set -euo pipefail
cd "$(dirname "$0")/.."
src=${1:-src}
table=${2:-docs/architecture.md}

# The table's folders, highest first: the first column of each row after the "## Layers"
# heading, up to the next heading.
mapfile -t layers < <(awk '
  /^## / { inside = ($0 ~ /^## Layers/) ; next }
  inside && /^\| *`[^`]+\/` *\|/ { match($0, /`[^`]+\/`/); print substr($0, RSTART + 1, RLENGTH - 3) }
' "$table")
if [ "${#layers[@]}" -eq 0 ]; then
  echo "check-layers: no layer table found under \"## Layers\" in $table" >&2
  exit 1
fi

declare -A height
for i in "${!layers[@]}"; do height[${layers[$i]}]=$((${#layers[@]} - i)); done

# The row a path inside src/ belongs to, into $row: the longest folder of the table it lies in.
row_of() {
  local path=$1 name
  row=""
  for name in "${layers[@]}"; do
    if [[ $path == "$name"/* && ${#name} -gt ${#row} ]]; then row=$name; fi
  done
}

failures=0
fail() {
  echo "check-layers: $*" >&2
  failures=$((failures + 1))
}

# Every folder that holds sources has a row.
while IFS= read -r file; do
  rel=${file#"$src"/}
  [[ $rel == */* ]] || continue
  row_of "$rel"
  if [ -z "$row" ]; then fail "$src/$rel: its folder $(dirname "$rel")/ has no row in the layer table of $table"; fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# Every include of a folder's header goes down the table.
while IFS=: read -r file line text; do
  rel=${file#"$src"/}
  row_of "$rel"
  from=$row
  [ -n "$from" ] || continue
  included=${text#*\"}
  included=${included%%\"*}
  [[ $included == */* ]] || continue
  row_of "$included"
  to=$row
  if [ -z "$to" ]; then
    [ -e "$src/$included" ] || continue  # not a header of src/ (a system or generated one)
    fail "$src/$rel:$line includes \"$included\", whose folder has no row in the layer table of $table"
    continue
  fi
  [ "$to" = "$from" ] && continue
  if [ "${height[$to]}" -ge "${height[$from]}" ]; then
    fail "$src/$rel:$line includes \"$included\": $from/ may use only the folders below it in the layer table of $table, and $to/ stands above it"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp' | sort)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures problem(s) with the layering; move the code, or the row, so that every arrow runs down" >&2
  exit 1
fi
echo "check-layers: ${#layers[@]} layers, every include of $src runs down the table"
