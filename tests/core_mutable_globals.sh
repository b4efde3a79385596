#!/bin/sh
# Fails when the core library defines a variable that lives, writable, for the whole process:
# one in .bss, .data, .data.rel.local, thread-local data or a common block. A table of constant
# values is fine: with pointers in it, it lives in .data.rel.ro, which is read-only once the
# program is loaded (nm's class letter calls it D/d all the same, so the section decides here).
# The compiler's own pointer to the exception personality routine (DW.ref.*) is not ours.
# Usage: core_mutable_globals.sh NM LIBRARY
nm="$1"
library="$2"
symbols=$("$nm" -C -f sysv --defined-only "$library") || exit 2
found=$(printf '%s\n' "$symbols" | awk -F'|' '
  NF >= 7 {
    section = $NF; gsub(/ /, "", section)
    class = $(NF - 4); gsub(/ /, "", class)
    name = $1
    for (i = 2; i <= NF - 6; ++i) name = name "|" $i
    sub(/ +$/, "", name)
    if (name ~ /^DW\.ref\./) next
    if (section ~ /^\.data\.rel\.ro(\.|$)/) next
    if (class == "C" || section ~ /^\.(bss|data|tbss|tdata|sbss|sdata)(\.|$)/)
      print section ": " name
  }')
if [ -n "$found" ]; then
  echo "velmora_core keeps process-wide mutable state:"
  printf '%s\n' "$found"
  exit 1
fi
