#!/usr/bin/env bash
# Runs one command under a private Xvfb display. Xvfb picks a free display number
# itself (-displayfd), so many of these can run side by side. -noreset: a test whose
# clients all disconnect and then reconnect must not meet a server in mid-reset.
set -u
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$fifo_dir/display" ] && break
  sleep 0.05
done
if [ ! -s "$fifo_dir/display" ]; then
  echo "xvfb-test: Xvfb did not start" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n1 "$fifo_dir/display")"
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
