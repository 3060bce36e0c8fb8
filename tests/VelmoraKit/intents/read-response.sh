#!/usr/bin/env bash
# scripts/read-response: what a person reads for each kind of response scripts/run gets,
# and a refusal (status 1) of input that is no response.
# Usage: read-response.sh SCRIPTS_DIR
set -uo pipefail
tool=$1/read-response
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() {  # name, response JSON, expected output
  local out status
  out=$(printf '%s' "$2" | "$tool" 2>&1); status=$?
  [ "$status" = 0 ] || fail "$1: status $status"
  [ "$out" = "$3" ] || fail "$1: expected
$3
got
$out"
}

check "text output" '{"code": 4, "output": {"fileName": "output.txt", "typeIdentifier": "public.plain-text", "data": "Y2Fmw6kKdHdv"}}' \
'Response 4: success
Output (output.txt, public.plain-text):
café
two'
check "answer" '{"code": 100, "answer": "It is 12 degrees."}' \
'Response 100: success with an answer
Answer: It is 12 degrees.'
check "failure with a message" '{"code": 101, "errorMessage": "Error on line 2: stop"}' \
'Response 101: failure with a message
Error: Error on line 2: stop'
check "binary output" '{"code": 4, "output": {"fileName": "image.png", "typeIdentifier": "public.png", "data": "iVBORw0KGgo="}}' \
'Response 4: success
Output (image.png, public.png): 8 bytes, not text'
check "output file" '{"code": 4, "output": {"fileURL": "file:///tmp/report.txt"}}' \
'Response 4: success
Output: file:///tmp/report.txt'
check "plain failure" '{"code": 5}' 'Response 5: failure'

for bad in '' 'not json' '[1]' '{"answer": "no code"}'; do
  out=$(printf '%s' "$bad" | "$tool" 2>&1); status=$?
  [ "$status" = 1 ] || fail "'$bad': status $status, expected 1"
  case "$out" in *"not a response of velmora-intents"*) ;; *) fail "'$bad': got '$out'" ;; esac
done

[ "$failures" = 0 ] && echo "read-response: all cases passed"
exit "$failures"
