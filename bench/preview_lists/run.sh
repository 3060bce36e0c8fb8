#!/bin/sh
# Runs each case in a process of its own, so each peak memory figure is that case's.
# A case that has not drawn within the limit (BENCH_LIMIT seconds, default 180) is
# reported as such.
set -u
tool=$1
export GSK_RENDERER=cairo GDK_BACKEND=x11 LANG=C.UTF-8
for kind_count in "json 10000" "json 100000" "table 3000" "table 30000"; do
  set -- $kind_count
  "$tool" "$1" "$2" "${BENCH_LIMIT:-180}" || echo "$1 $2: failed ($?)"
done
