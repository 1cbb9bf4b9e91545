#!/usr/bin/env bash
# Resident memory of the full-screen saver over a long run: samples VmRSS every few
# seconds and reports its spread after the first minute (the scene is fully built and
# every texture and shader is made by then; what grows after that is a leak).
#
#   bench/rss_watch.sh BUILD [MINUTES] [SECONDS_BETWEEN_SAMPLES]
#
# Run under an X server (tools/bench.sh's Xvfb, or tests/with_xvfb.sh). Plain bash: it
# needs no python3. Prints the samples as "seconds KiB" lines, then the summary.
set -u
build=${1:?usage: rss_watch.sh BUILD [MINUTES] [SECONDS]}
minutes=${2:-30}
step=${3:-10}

"$build/bin/lunmere" /s >/dev/null 2>&1 &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

start=$(date +%s)
end=$((start + minutes * 60))
low="" high="" first_minute_peak=0
while [ "$(date +%s)" -lt "$end" ]; do
  sleep "$step"
  rss=$(rss_kib)
  if [ -z "$rss" ]; then
    echo "rss_watch: the saver ended early" >&2
    exit 1
  fi
  now=$(($(date +%s) - start))
  echo "$now $rss"
  if [ "$now" -le 60 ]; then
    [ "$rss" -gt "$first_minute_peak" ] && first_minute_peak=$rss
    continue
  fi
  if [ -z "$low" ] || [ "$rss" -lt "$low" ]; then low=$rss; fi
  if [ -z "$high" ] || [ "$rss" -gt "$high" ]; then high=$rss; fi
done

if [ -z "$low" ]; then
  echo "rss_watch: no sample after the first minute (run longer than a minute)" >&2
  exit 1
fi
spread=$((high - low))
echo "resident memory after the first minute: $((low / 1024))-$((high / 1024)) MiB," \
  "spread $spread KiB over $minutes min (target: within 2048 KiB);" \
  "peak in the first minute $((first_minute_peak / 1024)) MiB"
[ "$spread" -le 2048 ]
