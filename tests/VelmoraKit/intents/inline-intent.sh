#!/usr/bin/env bash
# scripts/inline-intent: what it refuses (with its message and status 1, printing no
# request) and what it hands over (the texts as given, through velmora-intents).
# Usage: inline-intent.sh SCRIPTS_DIR VELMORA_INTENTS LATIN1_FIXTURE
set -uo pipefail
tool=$1/inline-intent intents=$2 latin1=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# file | what standard error must contain
# (The limit is lowered, as the tools' tests lower theirs: filling a gigabyte on a
# machine busy with every other test can take longer than the test may.)
while IFS='|' read -r file message; do
  out=$("$tool" --test-memory-ceiling-mb=8 "$file" 2>"$work/err"); status=$?
  [ "$status" = 1 ] || fail "$file: status $status, expected 1"
  [ -z "$out" ] || fail "$file: printed a request: $out"
  grep -qF -- "$message" "$work/err" || fail "$file: expected '$message', got '$(cat "$work/err")'"
done <<CASES
$work/missing.js|cannot read $work/missing.js: No such file or directory
$work|cannot read $work: Is a directory
/dev/zero|/dev/zero is larger than the 8 MB a run may use
$latin1|is not UTF-8 text (byte 0xe9 at offset 26)
CASES

# Texts with quotes, a backslash, a newline and characters beyond ASCII reach the script
# as they were given.
printf 'Speech.speak(args.plainTexts.join("|"))\n' > "$work/echo.js"
texts=('say "hi"' 'back\slash' $'two\nlines' 'café ✓')
response=$("$tool" "$work/echo.js" "${texts[@]}" | "$intents")
expected=$(python3 -c 'import json, sys; print(json.dumps("|".join(sys.argv[1:]), ensure_ascii=False))' "${texts[@]}")
python3 -c 'import json, sys; r = json.loads(sys.argv[1]); sys.exit(0 if r["code"] == 100 and json.dumps(r["answer"], ensure_ascii=False) == sys.argv[2] else 1)' \
  "$response" "$expected" || fail "texts: expected answer $expected, got $response"

# A text that is not UTF-8 is named, with the same status and no request, rather than
# making a request the intent reader refuses as invalid JSON.
printf 'return 1\n' > "$work/one.js"
out=$("$tool" "$work/one.js" ok $'caf\xe9' 2>"$work/err"); status=$?
[ "$status" = 1 ] || fail "latin-1 text: status $status, expected 1"
[ -z "$out" ] || fail "latin-1 text: printed a request: $out"
grep -qF -- "text 2 is not UTF-8 text (byte 0xe9 at offset 3)" "$work/err" || fail "latin-1 text: got '$(cat "$work/err")'"

[ "$failures" = 0 ] && echo "inline-intent: all cases passed"
exit "$failures"
