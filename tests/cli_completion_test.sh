#!/bin/bash
# The bash completion the build made from velmora-cli's command tree: it registers itself, and
# offers the commands, subcommands, options and values of each place on a command line.
# Usage: cli_completion_test.sh SCRIPT
set -u
script=$1
failures=0

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: $script does not load"; exit 1; }

registered=$(complete -p velmora-cli 2>/dev/null)
if [[ $registered != "complete -F _velmora_cli velmora-cli" ]]; then
  echo "FAIL: complete -p velmora-cli gives '$registered'"
  failures=$((failures + 1))
fi

# check NAME EXPECTED WORD...: completes the last WORD (the cursor is at its end) and compares
# the offers, sorted and joined by spaces.
check() {
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=(velmora-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velmora_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $name: expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}

# contains NAME WORD WORD...: the offers for the words include WORD (the first argument).
contains() {
  local name=$1 want=$2
  shift 2
  COMP_WORDS=(velmora-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velmora_cli
  if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$want"; then
    echo "FAIL: $name: '$want' not among: ${COMPREPLY[*]}"
    failures=$((failures + 1))
  fi
}

check "top-level command" "scan" sc
check "group's subcommands" "dump get load save set" param ""
check "subcommand by prefix" "get" param g
check "after global options with values" "dump get load save set" --port /dev/ttyUSB0 -b 9600 param ""
check "a port value that looks like a command" "show" -p io io sh
check "options of a subcommand" "--json" param get 3 --j
check "io watch options" "--count --csv" io watch 3 --c
check "short baud option takes rates" "115200" -b 115
check "long baud option takes rates" "9600" --baud 96
check "hidden command not offered" "" completio
check "help topics come as commands" "help" hel
contains "global options follow the command" "--port" scan --p
contains "raw's old wait unit" "--wait-ticks" raw 3 12 --wait-t
contains "network schemes for the port" "tcp://" --port t

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "completion: all cases passed"
