#!/usr/bin/env bash
# Drives the lsystem command: the rewriting it prints, the pictures it
# draws, and for each kind of bad input or unwritable picture the one-line
# message on stderr and the exit status. Needs xmllint (libxml2-utils).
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

# Pictures. The seed program as a word: 46 commands, 14 distinct squares.
seed='aaa++++aa----aa+++++[----------aa]++++++aaraaa'
printf '{}%s' "$seed" >"$work/seed"
pictures=$work/pictures
mkdir "$pictures"

# png_facts FILE: "WIDTHxHEIGHT" from the PNG's signature and header chunk,
# or "not a PNG".
png_facts() {
  local bytes
  bytes=$(od -An -tu1 -N24 "$1" | tr -s ' \n' ' ')
  # shellcheck disable=SC2086
  set -- $bytes
  if [[ "$1 $2 $3 $4 ${13} ${14} ${15} ${16}" != "137 80 78 71 73 72 68 82" ]]; then
    echo "not a PNG"
    return
  fi
  echo "$(((${17} << 24) + (${18} << 16) + (${19} << 8) + ${20}))x$(((${21} << 24) + (${22} << 16) + (${23} << 8) + ${24}))"
}

# svg_check NAME FILE RECTS VIEWBOX: well-formed, with RECTS rect elements
# (the background included) and that viewBox.
svg_check() {
  local name=$1 file=$2 rects=$3 viewbox=$4
  xmllint --noout "$file" 2>"$work/xmllint" ||
    fail "$name: not well-formed: $(cat "$work/xmllint")"
  local got
  got=$(grep -c '<rect ' "$file")
  [[ $got == "$rects" ]] || fail "$name: $got rect elements, expected $rects"
  grep -q "viewBox=\"$viewbox\"" "$file" ||
    fail "$name: no viewBox \"$viewbox\""
}

expect "png and svg beside the word" 0 "$seed" '' \
  -- --steps 0 --png "$pictures/seed.png" --svg="$pictures/seed.svg" "$work/seed"
[[ $(png_facts "$pictures/seed.png") == 600x400 ]] ||
  fail "seed png: $(png_facts "$pictures/seed.png"), expected 600x400"
svg_check "seed svg" "$pictures/seed.svg" 15 "0 0 600 400"
# A new picture has the permissions of any new file.
(umask 027 && "$bin" --steps 0 --png "$pictures/mode.png" "$work/seed" >/dev/null)
[[ $(stat -c %a "$pictures/mode.png") == 640 ]] ||
  fail "mode: $(stat -c %a "$pictures/mode.png") under umask 027"

"$bin" --steps 0 --fit --png - "$work/seed" >"$work/out.png" 2>"$work/err"
[[ $? == 0 && ! -s $work/err ]] || fail "png to stdout: $(cat "$work/err")"
[[ $(png_facts "$work/out.png") == 92x180 ]] ||
  fail "fitted png on stdout: $(png_facts "$work/out.png"), expected 92x180"
"$bin" --steps 0 --fit --svg - --png "$pictures/fit.png" "$work/seed" \
  >"$work/out.svg" 2>"$work/err"
[[ $? == 0 && ! -s $work/err ]] || fail "svg to stdout: $(cat "$work/err")"
svg_check "fitted svg on stdout" "$work/out.svg" 15 "287 112 92 180"
[[ $(png_facts "$pictures/fit.png") == 92x180 ]] ||
  fail "fitted png beside it: $(png_facts "$pictures/fit.png")"
# A picture already there is replaced.
"$bin" --steps 0 --fit --png "$pictures/seed.png" "$work/seed" >/dev/null
[[ $(png_facts "$pictures/seed.png") == 92x180 ]] ||
  fail "replaced png: $(png_facts "$pictures/seed.png"), expected 92x180"

# A figure taller than 8192 pixels: the PNG is scaled down and says so.
tall=$(printf 'a%.0s' {1..500})
printf '{}%s' "$tall" >"$work/tall"
expect "scaled png" 0 "$tall" \
  "lsystem: the figure is 24x10004 pixels, more than 8192 on a side: '$pictures/tall.png' is scaled down to 20x8192" \
  -- --steps 0 --fit --png "$pictures/tall.png" --svg "$pictures/tall.svg" "$work/tall"
[[ $(png_facts "$pictures/tall.png") == 20x8192 ]] ||
  fail "scaled png: $(png_facts "$pictures/tall.png")"
svg_check "unscaled svg" "$pictures/tall.svg" 501 "292 112 24 10004"

expect "fit without a picture" 2 '' \
  "lsystem: option --fit needs a picture: --png or --svg$hint" -- --fit "$work/seed"
expect "two pictures on stdout" 2 '' \
  "lsystem: only one picture can go to standard output$hint" \
  -- --png - --svg - "$work/seed"
expect "png without a name" 2 '' \
  "lsystem: option --png needs a file name$hint" -- "$work/seed" --png
expect "svg with an empty name" 2 '' \
  "lsystem: option --svg needs a file name$hint" -- --svg= "$work/seed"
expect "fit with a value" 2 '' \
  "lsystem: option --fit takes no value$hint" -- --fit=yes --png - "$work/seed"

# Pictures that cannot be written: one line, status 1, nothing printed, and
# no file, partial or temporary, left behind; a picture already there stays
# as it was.
printf 'old' >"$pictures/kept.png"
listing() { find "$1" -mindepth 1 -printf '%f\n' | sort; }
before=$(listing "$pictures")
# unwritable NAME PATH REASON [ARGS...]: --png PATH (and, with ARGS, those
# options too) fails with REASON.
unwritable() {
  local name=$1 path=$2 reason=$3
  shift 3
  expect "$name" 1 '' "lsystem: cannot write '$path': $reason" \
    -- --fit --png "$path" "$@" "$work/seed"
}
unwritable "no such folder" "$pictures/none/out.png" "No such file or directory"
unwritable "a file for a folder" "$work/seed/out.png" "Not a directory"
unwritable "a folder for a file" "$pictures" "Is a directory"
unwritable "a full device" /dev/full "No space left on device"
expect "a full device, svg" 1 '' \
  "lsystem: cannot write '/dev/full': No space left on device" \
  -- --svg /dev/full "$work/seed"
# The PNG is complete but waits for the SVG, which fails: neither is put in
# place.
expect "the png waits for the svg" 1 '' \
  "lsystem: cannot write '/dev/full': No space left on device" \
  -- --png "$pictures/kept.png" --svg /dev/full "$work/seed"
if [[ $(id -u) == 0 ]]; then
  # Root writes wherever permissions say no; sysfs refuses new files even to
  # root (or is mounted read-only).
  if [[ -d /sys/kernel ]]; then
    "$bin" --png /sys/kernel/out.png "$work/seed" >"$work/out" 2>"$work/err"
    status=$?
    [[ $status == 1 && ! -s $work/out ]] || fail "sysfs: status $status"
    grep -qxE "lsystem: cannot write '/sys/kernel/out.png': (Permission denied|Read-only file system)" \
      "$work/err" || fail "sysfs: stderr '$(cat "$work/err")'"
  fi
else
  mkdir "$work/locked" && chmod 555 "$work/locked"
  unwritable "no permission" "$work/locked/out.png" "Permission denied"
  [[ -z $(listing "$work/locked") ]] || fail "no permission: files left behind"
fi
# A disk that fills up while the picture is written: a file size limit
# makes the writes fail the same way, on an ordinary file.
printf '{a:a[+a]a;}a' >"$work/grow"
(
  ulimit -f 4
  trap '' XFSZ
  exec "$bin" --steps 6 --fit --svg "$pictures/big.svg" "$work/grow"
) >"$work/out" 2>"$work/err"
status=$?
[[ $status == 1 && ! -s $work/out ]] || fail "a full disk: status $status"
[[ $(cat "$work/err") == "lsystem: cannot write '$pictures/big.svg': File too large" ]] ||
  fail "a full disk: stderr '$(cat "$work/err")'"
# A run killed while its PNG waits for its SVG, which is stuck on a pipe
# nobody reads: the temporary PNG goes with it.
printf '{a:aa--[--a++a++a]++[++a--a--a];}a' >"$work/bush"
mkfifo "$work/pipe"
exec 3<>"$work/pipe"
"$bin" --steps 4 --fit --png "$pictures/killed.png" --svg - "$work/bush" \
  >"$work/pipe" 2>"$work/err" &
pid=$!
for _ in {1..1000}; do
  [[ -n $(find "$pictures" -name '.killed.png.*') ]] && break
  sleep 0.01
done
[[ -n $(find "$pictures" -name '.killed.png.*') ]] ||
  fail "killed: no temporary file appeared"
kill -TERM "$pid"
wait "$pid"
status=$?
exec 3<&-
[[ $status == $((128 + 15)) ]] || fail "killed: status $status, expected 143"
[[ $(listing "$pictures") == "$before" ]] ||
  fail "files left behind: $(listing "$pictures" | tr '\n' ' ')"
[[ $(cat "$pictures/kept.png") == old ]] || fail "kept.png was replaced"

# Help goes to stdout with status 0.
help=$("$bin" --help)
status=$?
[[ $status == 0 ]] || fail "help: status $status"
[[ $help == usage:* ]] || fail "help: does not start with usage"
[[ $help == *"--steps N"*"--set K"*"--from P"*"--png PICTURE"*"--svg PICTURE"*"--fit"* ]] ||
  fail "help: options missing"
[[ $help == *"Notation:"* ]] || fail "help: notation missing"
[[ $help == *"Exit status"* ]] || fail "help: exit statuses missing"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all lsystem command checks passed"
