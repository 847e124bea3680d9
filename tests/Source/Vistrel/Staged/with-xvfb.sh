#!/bin/sh
# Runs a command on a private X server: Xvfb picks a free display number
# itself (-displayfd), so tests running side by side never share one.
# -noreset: the server does not reset each time its last client leaves;
# a reset rebuilds its listening sockets, and a client that connects then
# (the next command of the script) can be turned away or left waiting.
#   with-xvfb.sh WIDTHxHEIGHT command [args...]
size="$1"; shift
fdfile=$(mktemp) || exit 2
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
xpid=$!
i=0
while [ ! -s "$fdfile" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
display=$(tr -d '\n' < "$fdfile")
rm -f "$fdfile"
if [ -z "$display" ]; then kill $xpid 2>/dev/null; echo "Xvfb did not start" >&2; exit 2; fi
# A server that is leaving the same number may still hold its socket for a
# moment, and a client reaching it is refused: the command starts once
# this server answers.
i=0
until xwininfo -root -display ":$display" >/dev/null 2>&1; do
  i=$((i+1))
  if [ $i -gt 300 ]; then kill $xpid 2>/dev/null; echo "Xvfb on :$display does not answer" >&2; exit 2; fi
  sleep 0.1
done
DISPLAY=":$display" "$@"
status=$?
kill $xpid 2>/dev/null
wait $xpid 2>/dev/null
exit $status
