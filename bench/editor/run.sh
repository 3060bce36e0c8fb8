#!/bin/sh
# bench/editor/run.sh BUILD_DIR: the script screen's benchmarks under Xvfb. Prints the
# median time to the first frame of both programs and their ratio (target ≤ 1.5), then
# the keystroke and completion benchmarks.
set -e
build=${1:-build}
runs=7
export GSK_RENDERER=cairo GDK_BACKEND=x11 LANG=C.UTF-8
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c "
  for i in \$(seq $runs); do $build/bin/bench_editor_plain_open | head -n1; done > /tmp/velmora-plain-open.txt
  for i in \$(seq $runs); do $build/bin/bench_editor_open | head -n1; done > /tmp/velmora-editor-open.txt
  $build/bin/bench_editor_keystroke
"
plain=$(median < /tmp/velmora-plain-open.txt)
editor=$(median < /tmp/velmora-editor-open.txt)
echo "first frame, 20000 lines: plain GtkSourceView ${plain} ms, script screen ${editor} ms, ratio $(echo "$editor / $plain" | bc -l | cut -c1-4)"
$build/bin/bench_editor_completion
