#!/bin/sh
# The English translation covers the windows: every tr() text of gui/ is in the .ts file (Qt's
# lupdate, run on a copy, would add or drop nothing) and none of its entries is unfinished or
# empty (Qt's lrelease says so in its own report).
#   translations_complete.sh LUPDATE LRELEASE SOURCE_DIR TS_FILE
set -eu
lupdate=$1
lrelease=$2
source_dir=$3
ts=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp "$ts" "$scratch/check.ts"
(cd "$source_dir" && "$lupdate" -locations none -no-obsolete -I . gui -ts "$scratch/check.ts") \
  >"$scratch/lupdate.txt" 2>&1
cat "$scratch/lupdate.txt"
if ! cmp -s "$ts" "$scratch/check.ts"; then
  echo "FAIL: $ts does not match the tr() texts of gui/ (new ones, or ones no longer used):"
  diff "$ts" "$scratch/check.ts" || true
  echo "Run: lupdate -locations none -no-obsolete -I . gui -ts $ts, then translate the new ones."
  exit 1
fi

"$lrelease" "$ts" -qm "$scratch/check.qm" >"$scratch/lrelease.txt" 2>&1
cat "$scratch/lrelease.txt"
# "Generated 84 translation(s) (84 finished and 0 unfinished)"
if ! grep -Eq 'Generated [1-9][0-9]* translation\(s\) \([0-9]+ finished and 0 unfinished\)' \
    "$scratch/lrelease.txt"; then
  echo "FAIL: lrelease reports unfinished translations"
  exit 1
fi
if grep -q 'Ignored' "$scratch/lrelease.txt"; then
  echo "FAIL: lrelease ignored untranslated texts"
  exit 1
fi
if grep -Eq '<translation( [^>]*)?>[[:space:]]*</translation>|<translation[^>]*/>' "$ts"; then
  echo "FAIL: an empty translation in $ts"
  exit 1
fi
echo "translations complete"
