#!/usr/bin/env bash
# Drives the lsystem command: the rewriting it prints, and for each kind of
# bad input the one-line message on stderr and the exit status.
# Usage: lsystem_cli_test.sh PATH_TO_LSYSTEM VERSION
set -u

bin=${1:?usage: lsystem_cli_test.sh PATH_TO_LSYSTEM VERSION}
version=${2:?usage: lsystem_cli_test.sh PATH_TO_LSYSTEM VERSION}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS STDOUT STDERR -- ARGS... : runs the command with
# $work/stdin as standard input and compares all three results exactly.
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_out got_err got_status
  got_out=$("$bin" "$@" <"$work/stdin" 2>"$work/err")
  got_status=$?
  got_err=$(cat "$work/err")
  [[ $got_status == "$status" ]] || fail "$name: status $got_status, expected $status"
  [[ $got_out == "$out" ]] || fail "$name: stdout '$got_out', expected '$out'"
  [[ $got_err == "$err" ]] || fail "$name: stderr '$got_err', expected '$err'"
}

example='{a:a[+a]a;}{+:-;-:+;}a[-a]a'
printf '%s' "$example" >"$work/example"
printf '%s\n' "$example" >"$work/example_nl"
: >"$work/stdin"

expect "one step" 0 'a[+a]a[-a[+a]a]a[+a]a' '' -- --steps 1 "$work/example"
expect "default is one step" 0 'a[+a]a[-a[+a]a]a[+a]a' '' -- "$work/example"
expect "final line end dropped" 0 'a[+a]a[-a[+a]a]a[+a]a' '' -- "$work/example_nl"
expect "two steps" 0 \
  'a[+a]a[+a[+a]a]a[+a]a[-a[+a]a[+a[+a]a]a[+a]a]a[+a]a[+a[+a]a]a[+a]a' '' \
  -- --steps 2 "$work/example"
expect "zero steps" 0 'a[-a]a' '' -- --steps 0 "$work/example"
expect "second set from 2" 0 'a[+a]a' '' -- --set 1 --from 2 "$work/example"
expect "set twice flips back" 0 'a[-a]a' '' -- --set=1 --steps=2 "$work/example"
expect "negative from" 0 'a[+a]a' '' -- --set 1 --from -5 "$work/example"
expect "from past the end" 0 'a[-a]a' '' -- --from 99 "$work/example"
cp "$work/example" "$work/stdin"
expect "standard input" 0 'a[+a]a[-a[+a]a]a[+a]a' '' -- -
: >"$work/stdin"
expect "empty input" 0 '' '' -- -

# Usage errors: status 2.
hint=" (try 'lsystem --help')"
expect "unknown option" 2 '' "lsystem: unknown option '--stpes'$hint" \
  -- --stpes 2 "$work/example"
expect "missing number" 2 '' "lsystem: option --steps needs a number$hint" \
  -- "$work/example" --steps
expect "non-numeric" 2 '' \
  "lsystem: option --steps needs a whole number, not 'two'$hint" \
  -- --steps two "$work/example"
expect "trailing junk" 2 '' \
  "lsystem: option --from needs a whole number, not '3x'$hint" \
  -- --from 3x "$work/example"
expect "empty number" 2 '' \
  "lsystem: option --set needs a whole number, not ''$hint" \
  -- --set= "$work/example"
expect "negative steps" 2 '' \
  "lsystem: option --steps value '-1' is out of range (0 to 2147483647)$hint" \
  -- --steps -1 "$work/example"
expect "huge from" 2 '' \
  "lsystem: option --from value '2147483648' is out of range (-2147483648 to 2147483647)$hint" \
  -- --from 2147483648 "$work/example"
expect "no file" 2 '' \
  "lsystem: no rule text given: name a file, or - for standard input$hint" \
  -- --steps 1
expect "extra file" 2 '' \
  "lsystem: unexpected extra argument 'b': only one rule text is read$hint" \
  -- "$work/example" b

# Runtime errors: status 1.
expect "undefined set" 1 '' \
  'lsystem: rule set 3 is not defined: the text defines 2 rule sets' \
  -- --set 3 "$work/example"
printf 'abc' >"$work/one"
expect "undefined set, one defined" 1 '' \
  'lsystem: rule set 1 is not defined: the text defines 1 rule set' \
  -- --set 1 "$work/one"
expect "missing file" 1 '' \
  "lsystem: cannot open '$work/none': No such file or directory" \
  -- "$work/none"
expect "directory" 1 '' \
  "lsystem: cannot read '$work': Is a directory" -- "$work"

# The version, and help, go to stdout with status 0; what follows them on
# the command line is not read.
expect "version" 0 "lsystem (sprout) $version" '' -- --version
expect "version first" 0 "lsystem (sprout) $version" '' -- --version --stpes x

help=$("$bin" --help)
status=$?
[[ $status == 0 ]] || fail "help: status $status"
[[ $help == usage:* ]] || fail "help: does not start with usage"
[[ $help == *"--steps N"*"--set K"*"--from P"* ]] || fail "help: options missing"
[[ $help == *"Notation:"* ]] || fail "help: notation missing"
[[ $help == *"Exit status"* ]] || fail "help: exit statuses missing"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all lsystem command checks passed"
