#!/bin/bash
# Starts a PM program N times (default 50), each time on a fresh Xvfb of its own that resets
# when its last client leaves, as a session's server does, with the program as its only
# client; counts the starts whose display was refused (the program ended within a second with
# "cannot be opened"). Usage: tests/x11/fresh_starts.sh PROGRAM [N]
set -u
program=${1:?usage: $0 PROGRAM [N]}
runs=${2:-50}
machine="$(cd "$(dirname "$0")/../.." && pwd)/examples/office.toml"
work=$(mktemp -d /tmp/volsum-fresh-XXXXXX)
trap 'rm -rf "$work"' EXIT
refused=0
for ((i = 1; i <= runs; i++)); do
  # The server names its own free display number on fd 3 once it takes clients.
  exec 3> >(cat > "$work/number")
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 2> "$work/xvfb.log" &
  server=$!
  exec 3>&-
  for ((w = 0; w < 100; w++)); do
    [ -s "$work/number" ] && grep -q . "$work/number" && break
    sleep 0.05
  done
  display=":$(tr -dc 0-9 < "$work/number")"
  env -i PATH=/usr/bin:/bin DISPLAY="$display" VOLSUM_MACHINE="$machine" \
    "$program" < /dev/null > /dev/null 2> "$work/err" &
  pid=$!
  sleep 1
  if kill -0 "$pid" 2> /dev/null; then
    kill "$pid"
    wait "$pid" 2> /dev/null
  else
    wait "$pid"
    status=$?
    refused=$((refused + 1))
    echo "start $i on $display: exit $status: $(head -c 200 "$work/err")"
  fi
  kill "$server"
  wait "$server" 2> /dev/null
  : > "$work/number"
done
echo "$refused of $runs starts refused"
[ "$refused" -eq 0 ]
