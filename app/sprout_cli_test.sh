#!/usr/bin/env bash
# sprout's command line before any window opens: help and version on
# standard output with status 0, usage errors in one line with status 2,
# and every rule text that cannot be a document refused in one line with
# status 1, the folder left exactly as it was.
# Usage: sprout_cli_test.sh PATH_TO_SPROUT VERSION
set -u

usage="usage: sprout_cli_test.sh PATH_TO_SPROUT VERSION"
bin=${1:?$usage}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
version=${2:?$usage}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
nl=$'\n'
hint=" (try 'sprout --help')"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS STDOUT STDERR -- ARGS...: runs sprout with no display
# and $work/in/stdin as standard input; compares the three results exactly
# and checks that the folder holds what it held before.
mkdir in
: >in/stdin
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local before got_status=0
  before=$(ls -la in)
  (cd in && env -u DISPLAY SDL_VIDEODRIVER= "$bin" "$@" <stdin >../out 2>../err) ||
    got_status=$?
  [[ $got_status == "$status" ]] || fail "$name: status $got_status, expected $status"
  [[ $(cat out) == "$out" ]] || fail "$name: stdout '$(cat out)', expected '$out'"
  printf '%s' "$err" | cmp -s - err || fail "$name: stderr '$(cat err)', expected '$err'"
  [[ $(ls -la in) == "$before" ]] || fail "$name: the folder changed"
}

expect "version" 0 "sprout $version" '' -- --version
expect "version first" 0 "sprout $version" '' -- --version --bogus
"$bin" --help >help 2>&1 || fail "help: status $?"
"$bin" -h >h 2>&1
cmp -s help h || fail "-h: not the --help text"
for word in "usage: sprout" "--output FILE" "1 to 9" "Delete, x" "Ctrl+R" \
  "Ctrl+Z" "Ctrl+Shift+Z" "key 2 is" "'lsystem --set 1'" "arrows" ".recovery" \
  "SIGHUP" "10000000" "Exit status"; do
  grep -qF -- "$word" help || fail "help: no '$word'"
done

expect "unknown option" 2 '' "sprout: unknown option '--bogus'$hint$nl" -- --bogus
expect "two rule texts" 2 '' \
  "sprout: unexpected extra argument 'b': one rule text at a time$hint$nl" -- a b
expect "output without a name" 2 '' \
  "sprout: option --output needs a file name$hint$nl" -- x --output
expect "output without a text" 2 '' \
  "sprout: option --output needs a rule text to save$hint$nl" -- --output=x

# Bad documents: one line, status 1, nothing written.
printf '{a:b;}a\0b' >in/binary
printf '{a:b;}ab\n' >in/good
printf 'turtle: lines\nangle: sixty\n{F:F+F;}F\n' >in/badsetting
printf '{a:b;}' >in/noword
printf '{a:b;}a{b:c' >in/unclosed
printf 'a}b' >in/stray
{ printf '{}'; head -c 10000001 /dev/zero | tr '\0' a; } >in/huge
head -c $((64 * 1024 * 1024 + 1)) /dev/zero | tr '\0' a >in/larger
mkdir in/folder
cannot="sprout: cannot open"
# A setting's value is read as its option's, and refused naming its line.
expect "bad setting" 1 '' \
  "$cannot 'badsetting': line 2: angle needs a number, not 'sixty'$nl" \
  -- badsetting
printf 'turtle: line\naxiom: F\nF -> FF\n' >in/badmodule
expect "bad setting of the rule language" 1 '' \
  "$cannot 'badmodule': line 1: turtle needs lines or squares, not 'line'$nl" \
  -- badmodule
expect "binary" 1 '' "$cannot 'binary': it is not a text (byte 0 at offset 7)$nl" -- binary
expect "no word" 1 '' "$cannot 'noword': there is no word after the last }$nl" -- noword
expect "unclosed block" 1 '' \
  "$cannot 'unclosed': the { at offset 7 is never closed$nl" -- unclosed
expect "stray brace" 1 '' "$cannot 'stray': the } at offset 1 closes no block$nl" -- stray
expect "word over the budget" 1 '' \
  "$cannot 'huge': its word has 10000001 commands, over the budget of 10000000$nl" -- huge
expect "larger than read" 1 '' "$cannot 'larger': it is larger than 64 MiB$nl" -- larger
# A text grown at opening by its steps: is held to the same budget.
printf 'axiom: A\nA -> AA\nsteps: 30\n' >in/hugesteps
expect "steps: over the budget" 1 '' \
  "$cannot 'hugesteps': its steps: 30 cannot be grown: step 24: the word passes the budget of 10000000 modules in memory$nl" \
  -- hugesteps
expect "missing file" 1 '' "$cannot 'none': No such file or directory$nl" -- none
expect "a folder" 1 '' "$cannot 'folder': Is a directory$nl" -- folder
# A document is a regular file or standard input: a named pipe without a
# writer would hold the window before it opens, a device for ever.
mkfifo in/fifo
for path in fifo /dev/zero /dev/null; do
  got_status=0
  (cd in && timeout 10 env -u DISPLAY SDL_VIDEODRIVER= "$bin" "$path" \
    </dev/null >../out 2>../err) || got_status=$?
  [[ $got_status == 1 && ! -s out ]] ||
    fail "not a regular file: $path: status $got_status"
  printf '%s' "$cannot '$path': it is not a regular file$nl" | cmp -s - err ||
    fail "not a regular file: $path: stderr '$(cat err)'"
done
expect "empty standard input" 1 '' \
  "$cannot standard input: it is empty: there is no word to draw$nl" -- -
# Named pipes and devices would block the window at save too.
mkfifo in/pipe
expect "output to a pipe" 1 '' \
  "sprout: cannot save to 'pipe': it is not a regular file (a pipe or a device)$nl" \
  -- --output pipe good
expect "output to a device" 1 '' \
  "sprout: cannot save to '/dev/null': it is not a regular file (a pipe or a device)$nl" \
  -- --output /dev/null good
cp in/binary in/stdin
expect "binary standard input" 1 '' \
  "$cannot standard input: it is not a text (byte 0 at offset 7)$nl" -- -

# A good document gets as far as the window, which there is none for.
expect "good document, no display" 1 '' \
  "sprout: cannot open the window: no display (DISPLAY is not set); run sprout in a desktop session, or name a video driver in SDL_VIDEODRIVER$nl" \
  -- good

# A document too large for the memory there is: one line and status 1, never
# an abort. Under limits of its address space from 10 MB up, sprout fails to
# load, runs out of memory opening the document, or gets as far as the
# window; memory runs out under some of them. (The sanitizers reserve
# terabytes of address space: no such limit works under them.)
if ! grep -qa __asan_init "$bin"; then
  { printf '{a:aa;}'; head -c 9000000 /dev/zero | tr '\0' a; } >in/large
  ran_out=0
  for mb in $(seq 10 10 200); do
    got_status=0
    (ulimit -v $((mb * 1024)) &&
      cd in && exec env -u DISPLAY SDL_VIDEODRIVER= "$bin" large \
      </dev/null >../out 2>../err) || got_status=$?
    err=$(cat err)
    if [[ $got_status == 1 && $err == "sprout: out of memory" ]]; then
      ran_out=1
    elif ((got_status > 128)) ||
      ! [[ $err == "sprout: cannot open the window: no display"* ||
        $err == *"error while loading shared libraries"* ]]; then
      fail "out of memory at $mb MB: status $got_status, stderr '$err'"
    fi
  done
  ((ran_out)) || fail "out of memory: no limit made sprout run out of memory"
  rm in/large
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all sprout command line checks passed"
