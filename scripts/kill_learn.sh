#!/usr/bin/env bash
# Kills `mat learn` at random moments and counts what the kills leave:
#   scripts/kill_learn.sh [binary] [runs]
# Each run trains on a small table (the network is saved many times a
# second), is ended after 0.1 to 1 s by SIGINT, SIGQUIT, SIGTERM or SIGHUP
# in turn, and must end by that signal, leave no temporary beside
# materialwerte.txt, and leave the network whole (the same number of lines
# every time, ending in a line end). Exits non-zero when any run breaks one
# of these.
set -euo pipefail
# Background jobs of a script without job control ignore SIGINT and SIGQUIT.
set -m
# SIGQUIT would leave a core dump of the engine at every such run.
ulimit -c 0
binary=$(readlink -f "${1:-$(dirname "$0")/../build/brakken}")
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'uci\nmat rnd 3000\nmat write table.txt\nisready\nquit\n' | "$binary" >/dev/null
printf 'uci\nmat learn table.txt\n' >commands.txt

# The shell's job notices ("Terminated", "Hangup") would bury the report.
exec 2>/dev/null
signals=(INT QUIT TERM HUP)
faults=0
lines=""
for run in $(seq 1 "$runs"); do
  rm -f materialwerte.txt materialwerte.txt.tmp* NeuroLrn.txt
  "$binary" <commands.txt >/dev/null 2>&1 &
  pid=$!
  sleep "0.$((RANDOM % 900 + 100))"
  name=${signals[$((run % ${#signals[@]}))]}
  kill -"$name" "$pid"
  status=0
  wait "$pid" || status=$?
  problem=""
  [ "$status" -eq $((128 + $(kill -l "$name"))) ] || problem+=" exit status $status"
  left=$(find . -maxdepth 1 -name 'materialwerte.txt.tmp*' | wc -l)
  [ "$left" -eq 0 ] || problem+=" $left temporaries left"
  if [ -e materialwerte.txt ]; then
    count=$(wc -l <materialwerte.txt)
    [ -n "$lines" ] || lines=$count
    [ "$count" -eq "$lines" ] || problem+=" network of $count lines, not $lines"
    [ "$(tail -c 1 materialwerte.txt | od -An -tx1 | tr -d ' ')" = 0a ] || problem+=" network cut off"
  fi
  if [ -n "$problem" ]; then
    echo "run $run (SIG$name):$problem"
    faults=$((faults + 1))
  fi
done
echo "kill_learn.sh: $faults of $runs runs left something wrong"
[ "$faults" -eq 0 ]
