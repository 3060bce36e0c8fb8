#!/usr/bin/env bash
# Writing and reading 1,000 small files: a script through FileManager.writeString and
# readString (velmora-run-script) against node's fs.writeFileSync and readFileSync doing
# the same. Each side times its own loops (wall milliseconds, so process start-up is left
# out), each run into a fresh folder; the two run in turn, A B A B, and the ratios are
# taken pair by pair, so a machine whose speed drifts moves both sides of a pair alike.
# Prints the median ratios. Target: at most 1.2 for writing and for reading.
# Usage: bench/files/small-files.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
pairs=${2:-21}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# A private data folder, so the runs neither read nor write the user's scripts.
export XDG_DATA_HOME=$results/data HOME=$results
mkdir -p "$XDG_DATA_HOME"

run_velmora() {
  local folder
  folder=$(mktemp -d "$results/velmora.XXXXXX")
  "$build/bin/velmora-run-script" "$here/bench/files/small-files.js" "$folder" | grep '^write '
  rm -rf "$folder"
}
run_node() {
  local folder
  folder=$(mktemp -d "$results/node.XXXXXX")
  node "$here/bench/files/small-files-node.js" "$folder"
  rm -rf "$folder"
}

run_velmora >/dev/null && run_node >/dev/null  # warm-up
for ((i = 0; i < pairs; i++)); do
  echo "$(run_velmora) $(run_node)"
done >"$results/pairs"

python3 - "$results/pairs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
# "write W read R write W read R": velmora's figures, then node's.
pairs = [(float(r[1]), float(r[3]), float(r[5]), float(r[7])) for r in rows]
def median(values): return statistics.median(values)
write = median([vw / max(nw, 1) for vw, vr, nw, nr in pairs])
read = median([vr / max(nr, 1) for vw, vr, nw, nr in pairs])
both = median([(vw + vr) / max(nw + nr, 1) for vw, vr, nw, nr in pairs])
print(f"{len(pairs)} pairs; median milliseconds for 1,000 files:")
print(f"  FileManager: write {median([p[0] for p in pairs]):.0f}, read {median([p[1] for p in pairs]):.0f}")
print(f"  node fs:     write {median([p[2] for p in pairs]):.0f}, read {median([p[3] for p in pairs]):.0f}")
print(f"FileManager / node, median of the pairs' ratios (target at most 1.2):")
print(f"  writing {write:.2f}, reading {read:.2f}, both {both:.2f}")
PY
