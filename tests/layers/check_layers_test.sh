#!/usr/bin/env bash
# The layer check on small trees of its own: a tree whose includes run down its table passes,
# and each way of breaking the rule fails with a message that names the file, the include and
# the rule broken.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A table of three layers, the highest first, among other text, as docs/architecture.md has it.
cat >"$work/table.md" <<'TABLE'
# Notes
| `notalayer/` | a table before the heading is not the layer table |
## Layers and the one seam
| folder | holds |
|---|---|
| `top/` | the program |
| `mid/` | the middle |
| `mid/inner/` | a folder inside another, a row of its own |
| `low/` | the bottom |
## Something else
| `after/` | a table after the next heading is not the layer table either |
TABLE

# A fresh tree whose every include runs down; the case then adds one line or file.
make_tree() {
  rm -rf "$work/src"
  mkdir -p "$work/src/top" "$work/src/mid/inner" "$work/src/low"
  printf '#include "mid/a.h"\n#include "low/b.h"\n#include <vector>\n' >"$work/src/top/main.cpp"
  printf '#pragma once\n#include "low/b.h"\n#include "mid/inner/c.h"\n' >"$work/src/mid/a.h"
  printf '#include "mid/inner/c.h"\n#include "low/d.h"\n' >"$work/src/mid/inner/c.cpp"
  printf '#pragma once\n' >"$work/src/mid/inner/c.h"
  printf '#pragma once\n#include "low/d.h"\n#include "local.h"\n' >"$work/src/low/b.h"
  printf '#pragma once\n' >"$work/src/low/d.h"
}

# name | file to change | line to add ("" for none) | exit status | text the message must hold
cases=(
  "every arrow down|||0|every include"
  "an arrow up|low/d.h|#include \"top/x.h\"|1|low/d.h:2 includes \"top/x.h\": low/ may use only the folders below it"
  "an arrow up from the middle|mid/a.h|#include \"top/x.h\"|1|mid/a.h:4 includes \"top/x.h\": mid/ may use only"
  "the inner folder above its parent|mid/a.h|#include \"mid/inner/c.h\"|0|every include"
  "the parent above its inner folder|mid/inner/c.h|#include \"mid/a.h\"|1|mid/inner/c.h:2 includes \"mid/a.h\": mid/inner/ may use only"
  "an include written with spaces|low/d.h|  #  include \"mid/a.h\"|1|low/d.h:2 includes \"mid/a.h\""
  "a folder without a row|new/e.h|#include \"low/d.h\"|1|new/e.h: its folder new/ has no row"
  "a folder that is a row only outside the section|notalayer/f.h|#pragma once|1|notalayer/f.h: its folder notalayer/ has no row"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name file line status text <<<"$entry"
  make_tree
  if [ -n "$file" ]; then
    mkdir -p "$(dirname "$work/src/$file")"
    printf '%s\n' "$line" >>"$work/src/$file"
  fi
  out=$("$check" "$work/src" "$work/table.md" 2>&1)
  got=$?
  if [ "$got" -ne "$status" ] || [[ $out != *"$text"* ]]; then
    echo "FAILED: $name: exit $got (wanted $status), output:"
    echo "$out"
    failures=$((failures + 1))
  fi
done

# No layer table at all is a failure, not a pass over nothing.
make_tree
printf '# Notes\n' >"$work/empty.md"
if "$check" "$work/src" "$work/empty.md" >/dev/null 2>&1; then
  echo "FAILED: a file without a layer table passed"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "layer check: every case as expected"
exit $((failures > 0))
