#!/usr/bin/env bash
# Drives the lsystem command: the rewriting it prints, byte for byte, the
# pictures it draws, and for each kind of bad input, failed output or
# unwritable picture the one-line message on stderr and the exit status; the
# streamed word's memory and the progress line. Needs xmllint
# (libxml2-utils).
# Usage: lsystem_cli_test.sh PATH_TO_LSYSTEM VERSION [SANITIZED]
#   SANITIZED  1 for a sanitizer build: memory figures and limits are then
#              the sanitizer's, and the checks that rest on them are skipped.
set -u

usage="usage: lsystem_cli_test.sh PATH_TO_LSYSTEM VERSION [SANITIZED]"
bin=${1:?$usage}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
version=${2:?$usage}
sanitized=${3:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every rule text below is a file in here, named without a path.
cd "$work" || exit 1
failures=0
nl=$'\n'

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS STDOUT STDERR -- ARGS... : runs the command with
# $work/stdin as standard input and compares all three results exactly,
# line ends included (files, not $(...), which would drop them).
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_status=0
  "$bin" "$@" <"$work/stdin" >"$work/out" 2>"$work/err" || got_status=$?
  printf '%s' "$out" >"$work/want_out"
  printf '%s' "$err" >"$work/want_err"
  [[ $got_status == "$status" ]] || fail "$name: status $got_status, expected $status"
  cmp -s "$work/out" "$work/want_out" ||
    fail "$name: stdout $(od -c "$work/out" | head -3), expected '$out'"
  cmp -s "$work/err" "$work/want_err" ||
    fail "$name: stderr '$(cat "$work/err")', expected '$err'"
}

example='{a:a[+a]a;}{+:-;-:+;}a[-a]a'
printf '%s' "$example" >"$work/example"
printf '%s\n' "$example" >"$work/example_nl"
: >"$work/stdin"
step1='a[+a]a[-a[+a]a]a[+a]a'
step2='a[+a]a[+a[+a]a]a[+a]a[-a[+a]a[+a[+a]a]a[+a]a]a[+a]a[+a[+a]a]a[+a]a'

expect "one step" 0 "$step1$nl" '' -- --steps 1 example
expect "default is one step" 0 "$step1$nl" '' -- example
expect "two steps" 0 "$step2$nl" '' -- --steps 2 example
expect "zero steps" 0 "a[-a]a$nl" '' -- --steps 0 example
expect "second set from 2" 0 "a[+a]a$nl" '' -- --set 1 --from 2 example
expect "set twice flips back" 0 "a[-a]a$nl" '' -- --set=1 --steps=2 example
expect "negative from" 0 "a[+a]a$nl" '' -- --set 1 --from -5 example
expect "from past the end" 0 "a[-a]a$nl" '' -- --from 99 example
cp "$work/example" "$work/stdin"
expect "standard input" 0 "$step1$nl" '' -- -
: >"$work/stdin"
expect "empty input" 0 "$nl" '' -- -

# One line end at the end of the input is dropped, and only one.
expect "final line end dropped" 0 "$step1$nl" '' -- example_nl
printf '{a:b;}ab\n\n' >"$work/two_nl"
expect "second line end kept" 0 "ab$nl$nl" '' -- --steps 0 two_nl
printf '{a:b;}ab\r\n' >"$work/crlf"
expect "CR LF dropped" 0 "ab$nl" '' -- --steps 0 crlf
printf '{a:b;}ab\r\r\n' >"$work/cr_crlf"
expect "one CR LF only" 0 $'ab\r\n' '' -- --steps 0 cr_crlf

# "--" ends the options; "-h" is "--help".
cp "$work/example" "$work/-x"
cp "$work/example" "$work/--steps"
expect "-- then a dash file" 0 "$step1$nl" '' -- -- -x
expect "-- then an option-like file" 0 "$step2$nl" '' -- --steps 2 -- --steps
# The version, and help, go to stdout with status 0; what follows them on
# the command line is not read.
expect "version" 0 "lsystem (sprout) $version$nl" '' -- --version
expect "version first" 0 "lsystem (sprout) $version$nl" '' -- --version --stpes x
"$bin" --help >"$work/help" 2>&1
"$bin" -h >"$work/h" 2>&1
cmp -s "$work/help" "$work/h" || fail "-h: not the --help text"
help=$(cat "$work/help")
[[ $help == usage:* ]] || fail "help: does not start with usage"
[[ $help == *"--steps N"*"--set K"*"--from P"*"--length"*"--png PICTURE"*"--svg PICTURE"*"--fit"* ]] ||
  fail "help: options missing"
[[ $help == *"Notation:"* ]] || fail "help: notation missing"
# The window's keys count the rule sets from 1, --set from 0.
[[ $help == *"--set 1 is the second block"*"key 2"* ]] ||
  fail "help: --set's count against the window's keys missing"
[[ $help == *"constant memory"* ]] || fail "help: streaming not explained"
[[ $help == *"Exit status"* ]] || fail "help: exit statuses missing"
expect "-h after --" 1 '' "lsystem: cannot open '-h': No such file or directory$nl" \
  -- -- -h
expect "help first" 0 "$help$nl" '' -- --help --stpes x

# A text without "}" is a bare word, taken whole: no rule sets, so the
# steps leave it as it is.
printf 'hello\n' >"$work/stdin"
expect "bare word" 0 "hello$nl" '' -- -
printf 'a:b' >"$work/stdin"
expect "bare word with a colon" 0 "a:b$nl" '' -- --steps 3 -
# Only the default set 0 stands for a bare word; a set beyond it is refused
# as it is for a text with blocks, whatever the steps.
bare_refused="is not defined: the text is a bare word, without rule sets$nl"
while read -r name status set steps; do
  if ((status == 0)); then
    expect "bare word, $name" 0 "a:b$nl" '' -- --set "$set" --steps "$steps" -
  else
    expect "bare word, $name" 1 '' "lsystem: rule set $set $bare_refused" \
      -- --set "$set" --steps "$steps" -
  fi
done <<'TABLE'
set-0-no-steps 0 0 0
set-0-steps 0 0 3
set-9-one-step 1 9 1
set-1-no-steps 1 1 0
TABLE
: >"$work/stdin"

# --text: what stands up to the last "}" as it was, comments included, then
# the word; read again, it goes on where it stopped.
printf 'A comment.\n\n{a:a[+a]a;}{+:-;-:+;}a[-a]a\n' >"$work/commented"
expect "text" 0 "A comment.$nl$nl{a:a[+a]a;}{+:-;-:+;}$step1$nl" '' \
  -- --text commented
"$bin" --text commented | "$bin" --text - >"$work/out"
"$bin" --text --steps 2 commented | cmp -s - "$work/out" ||
  fail "text: two steps in two runs differ from two steps in one"
expect "text and length" 2 '' \
  "lsystem: options --length and --text print different things: choose one (try 'lsystem --help')$nl" \
  -- --text --length example
expect "print and a picture on stdout" 2 '' \
  "lsystem: option --print needs standard output, which the picture takes (try 'lsystem --help')$nl" \
  -- --print --png - example

# Lengths: the count without the word, streamed or in memory.
expect "length" 0 "66$nl" '' -- --length --steps 2 example
expect "length of nothing changed" 0 "6$nl" '' -- --length --steps 0 example
printf '{a:aa;}a' >"$work/doubling"
expect "length past 2^64" 0 "18446744073709551616$nl" '' \
  -- --length --steps 64 doubling
"$bin" --length --steps 10000 doubling >"$work/out" 2>"$work/err"
digits=$(tr -d '\n' <"$work/out")
[[ ${#digits} == 3011 && $digits == 19950631168807583848*81774304792596709376 ]] ||
  fail "length 2^10000: got ${#digits} digits '${digits:0:20}...'"
printf '{a:ab;}a' >"$work/linear"
expect "length, 2^31 - 1 steps of linear growth" 0 "2147483648$nl" '' \
  -- --length --steps 2147483647 linear
# Up to 10^6 digits a length is printed whole, at once; beyond, one line
# says how many digits it has and how it starts, found without the number.
printf '{a:a[+a][-a];}a' >"$work/branching"
printf '{a:aaaaaaaaaa;}a' >"$work/tenfold"
timeout 10 "$bin" --length --steps 2095900 branching >"$work/out" ||
  fail "length of 10^6 digits: status $?"
digits=$(tr -d '\n' <"$work/out")
[[ ${#digits} == 1000000 && $digits == 10960413320422251904*67448051577110392001 ]] ||
  fail "length of 10^6 digits: got ${#digits} digits '${digits:0:20}...'"
timeout 10 "$bin" --length --steps 999999 tenfold >"$work/out" ||
  fail "length 10^999999: status $?"
cmp -s "$work/out" <(printf '1%0999999d\n' 0) || fail "length 10^999999"
while IFS='|' read -r args line; do
  status=0
  # shellcheck disable=SC2086
  timeout 10 "$bin" --length $args >"$work/out" 2>"$work/err" || status=$?
  want="lsystem: the length has $line; lengths of more than 1000000 digits are not printed"
  [[ $status == 1 && ! -s $work/out && $(cat "$work/err") == "$want" ]] ||
    fail "too long a length: $args: status $status, '$(cat "$work/err")'"
done <<'EOF'
--steps 2147483647 doubling|646456993 digits and starts 880806525841981676603746574895...
--steps 2095904 branching|1000001 digits and starts 887793478954202404272046962862...
--steps 1000000 tenfold|1000001 digits and starts 100000000000000000000000000000...
EOF
# A closed branch whose letters open brackets: rewritten in memory, and
# said to be most likely a slip.
printf '{a:a[;}x[a]y' >"$work/unbalanced"
unpaired='lsystem: warning: line 1: rule set 0'"'"'s replacement for "a" has a "[" without its "]"'"$nl"
expect "in memory" 0 "x[a[[[]y$nl" "$unpaired" -- --from 2 --steps 3 unbalanced
expect "length in memory" 0 "8$nl" "$unpaired" -- --length --from 2 --steps 3 unbalanced

# A step that changes nothing ends the steps, whatever their number.
printf '{+:-;-:+;b:b;}a[+b]-' >"$work/swap"
for args in "--steps 2147483647 swap" "--steps 2147483646 swap" \
  "--length --steps 2147483647 swap" "--steps 2147483647 --from 99 swap"; do
  # shellcheck disable=SC2086
  timeout 10 "$bin" $args >"$work/out" 2>"$work/err" ||
    fail "steps that change nothing: $args: status $?"
done
expect "swap, odd steps" 0 "a[-b]+$nl" '' -- --steps 2147483647 swap
expect "swap, even steps" 0 "a[+b]-$nl" '' -- --steps 2147483646 swap
printf '{a:b;}a]a' >"$work/on_close"
expect "from on the closing bracket" 0 "a]a$nl" '' \
  -- --steps 2147483647 --from 1 on_close
# In memory as well: "a" closes its branch, which is then empty.
printf '{a:];}x[a]y' >"$work/closes"
timeout 10 "$bin" --steps 2147483647 --from 2 closes >"$work/out" 2>"$work/err" ||
  fail "in-memory steps that change nothing: status $?"
[[ $(cat "$work/out") == 'x[]]y' ]] ||
  fail "in-memory steps that change nothing: got '$(cat "$work/out")'"

# Usage errors: status 2.
hint=" (try 'lsystem --help')"
expect "unknown option" 2 '' "lsystem: unknown option '--stpes'$hint$nl" \
  -- --stpes 2 example
expect "dash file without --" 2 '' "lsystem: unknown option '-x'$hint$nl" -- -x
expect "missing number" 2 '' "lsystem: option --steps needs a number$hint$nl" \
  -- example --steps
expect "non-numeric" 2 '' \
  "lsystem: option --steps needs a whole number, not 'two'$hint$nl" \
  -- --steps two example
expect "trailing junk" 2 '' \
  "lsystem: option --from needs a whole number, not '3x'$hint$nl" \
  -- --from 3x example
expect "empty number" 2 '' \
  "lsystem: option --set needs a whole number, not ''$hint$nl" \
  -- --set= example
expect "negative steps" 2 '' \
  "lsystem: option --steps value '-1' is out of range (0 to 2147483647)$hint$nl" \
  -- --steps -1 example
expect "huge from" 2 '' \
  "lsystem: option --from value '2147483648' is out of range (-2147483648 to 2147483647)$hint$nl" \
  -- --from 2147483648 example
expect "no file" 2 '' \
  "lsystem: no rule text given: name a file, or - for standard input$hint$nl" \
  -- --steps 1
expect "extra file" 2 '' \
  "lsystem: unexpected extra argument 'b': only one rule text is read$hint$nl" \
  -- example b

# Runtime errors: status 1.
expect "undefined set" 1 '' \
  "lsystem: rule set 3 is not defined: the text defines 2 rule sets$nl" \
  -- --set 3 example
printf '{a:b;}abc' >"$work/one"
expect "undefined set, one defined" 1 '' \
  "lsystem: rule set 1 is not defined: the text defines 1 rule set$nl" \
  -- --set 1 one
expect "missing file" 1 '' \
  "lsystem: cannot open 'none': No such file or directory$nl" -- none
expect "directory" 1 '' \
  "lsystem: cannot read '$work': Is a directory$nl" -- "$work"
# A rule text from a named pipe or a process substitution reads to its end,
# as any command that reads its input once does.
mkfifo "$work/rules_fifo"
(printf '%s' "$example" >"$work/rules_fifo") &
expect "a named pipe" 0 "$step1$nl" '' -- "$work/rules_fifo"
wait
"$bin" <(printf '%s' "$example") >"$work/out" 2>"$work/err" ||
  fail "process substitution: status $?, $(cat "$work/err")"
[[ $(cat "$work/out") == "$step1" ]] ||
  fail "process substitution: '$(cat "$work/out")'"

# Pictures. The seed program as a word: 46 commands, 14 distinct squares.
seed='aaa++++aa----aa+++++[----------aa]++++++aaraaa'
printf '{}%s' "$seed" >"$work/seed"
pictures=$work/pictures
mkdir "$pictures"

# png_facts FILE: "WIDTHxHEIGHT" from the PNG's signature and header chunk,
# or "not a PNG".
png_facts() {
  local bytes
  bytes=$(od -An -tu1 -N24 "$1" 2>/dev/null | tr -s ' \n' ' ')
  # shellcheck disable=SC2086
  set -- $bytes
  if (($# < 24)) || [[ "$1 $2 $3 $4 ${13} ${14} ${15} ${16}" != "137 80 78 71 73 72 68 82" ]]; then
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

# Pictures in files print nothing else, unless --print (or --text) asks.
expect "png and svg, quietly" 0 '' '' \
  -- --steps 0 --png "$pictures/seed.png" --svg="$pictures/seed.svg" "$work/seed"
expect "png and the word" 0 "$seed$nl" '' \
  -- --steps 0 --png "$pictures/seed.png" --print "$work/seed"
expect "svg and the text" 0 "{}$seed$nl" '' \
  -- --steps 0 --svg "$pictures/seed.svg" --text "$work/seed"
expect "png and the length" 0 "46$nl" '' \
  -- --steps 0 --png "$pictures/seed.png" --length "$work/seed"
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
expect "scaled png" 0 '' \
  "lsystem: the figure is 24x10004 pixels, more than 8192 on a side: '$pictures/tall.png' is scaled down to 20x8192$nl" \
  -- --steps 0 --fit --png "$pictures/tall.png" --svg "$pictures/tall.svg" "$work/tall"
[[ $(png_facts "$pictures/tall.png") == 20x8192 ]] ||
  fail "scaled png: $(png_facts "$pictures/tall.png")"
svg_check "unscaled svg" "$pictures/tall.svg" 501 "292 112 24 10004"

# Two pictures into one file would each replace the other: refused before
# anything is drawn, by name, by another name for it or through a link.
ln -s "$pictures/seed.png" "$pictures/link.png"
same_file() {
  local name=$1 first=$2 second=$3 shown=$4
  shift 4
  local before
  before=$(ls -la "$pictures")
  expect "one file, $name" 2 '' \
    "lsystem: options $first and $second name one file, $shown: give each picture a file of its own$hint$nl" \
    -- "$@" "$work/seed"
  [[ $(ls -la "$pictures") == "$before" ]] ||
    fail "one file, $name: the pictures' folder changed"
}
same_file "same name" --png --svg "'x.png'" --png x.png --svg x.png
same_file "another name, not there yet" --png --svg "'x.png' and './x.png'" \
  --png x.png --svg ./x.png
same_file "through a link" --png --svg \
  "'$pictures/seed.png' and '$pictures/link.png'" \
  --png "$pictures/seed.png" --svg "$pictures/link.png"
same_file "lines" --svg --pdf "'x'" --turtle lines --svg x --pdf x
# A link to a file not there yet names the file that writing it creates,
# through a chain of links and a folder's own link too.
ln -s z.png "$pictures/y.png"
ln -s y.png "$pictures/w.png"
ln -s "$pictures" "$pictures/here"
same_file "through a dangling link" --png --svg \
  "'$pictures/z.png' and '$pictures/y.png'" \
  --png "$pictures/z.png" --svg "$pictures/y.png"
rm -f "$pictures/z.png"
same_file "through a chain of dangling links" --png --pdf \
  "'$pictures/w.png' and '$pictures/here/z.png'" \
  --turtle lines --png "$pictures/w.png" --pdf "$pictures/here/z.png"
[[ ! -e $pictures/z.png ]] || fail "one file: a picture was written through a link"
rm "$pictures/y.png" "$pictures/w.png" "$pictures/here"
[[ ! -e x.png && ! -e x ]] || fail "one file: a picture was written"

expect "fit without a picture" 2 '' \
  "lsystem: option --fit needs a picture: --png, --svg or --pdf$hint$nl" -- --fit "$work/seed"
expect "two pictures on stdout" 2 '' \
  "lsystem: only one picture can go to standard output$hint$nl" \
  -- --png - --svg - "$work/seed"
expect "png without a name" 2 '' \
  "lsystem: option --png needs a file name$hint$nl" -- "$work/seed" --png
expect "svg with an empty name" 2 '' \
  "lsystem: option --svg needs a file name$hint$nl" -- --svg= "$work/seed"
expect "fit with a value" 2 '' \
  "lsystem: option --fit takes no value$hint$nl" -- --fit=yes --png - "$work/seed"

# The line turtle: a Koch curve three steps deep, 64 lines, in all three
# formats beside the word, which --print asks for.
printf '{F:F+F--F+F;}F' >"$work/koch"
lines=(--turtle lines --angle 60 --heading 0)
koch3=$("$bin" --steps 3 "$work/koch")
expect "lines in three formats" 0 "$koch3$nl" '' -- "${lines[@]}" --steps 3 \
  --fit --png "$pictures/koch.png" --svg "$pictures/koch.svg" \
  --pdf "$pictures/koch.pdf" --print "$work/koch"
expect "lines in a file, quietly" 0 '' '' -- "${lines[@]}" --steps 1 \
  --pdf "$pictures/quiet.pdf" "$work/koch"
# 270 pixels wide and 78 high, a line's width and the margins.
[[ $(png_facts "$pictures/koch.png") == 287x95 ]] ||
  fail "lines png: $(png_facts "$pictures/koch.png"), expected 287x95"
xmllint --noout "$pictures/koch.svg" 2>"$work/xmllint" ||
  fail "lines svg: not well-formed: $(cat "$work/xmllint")"
grep -q 'width="287px" height="95px"' "$pictures/koch.svg" ||
  fail "lines svg: not 287x95: $(head -c 300 "$pictures/koch.svg")"
pdfinfo "$pictures/koch.pdf" >"$work/pdfinfo" 2>&1 || fail "lines pdf: $(cat "$work/pdfinfo")"
if ! grep -qx 'Pages: *1' "$work/pdfinfo" ||
  ! grep -qx 'Page size: *287 x 95 pts' "$work/pdfinfo"; then
  fail "lines pdf: $(cat "$work/pdfinfo")"
fi
"$bin" "${lines[@]}" --steps 3 --pdf - "$work/koch" >"$work/out.pdf" ||
  fail "pdf to stdout: status $?"
[[ $(head -c 5 "$work/out.pdf") == %PDF- ]] || fail "pdf to stdout: not a PDF"
# Streamed and in memory, the same pictures: here 4^6 lines, walked twice.
"$bin" --steps 6 "$work/koch" | tr -d '\n' | sed 's/^/{}/' >"$work/koch_word"
for word in koch koch_word; do
  steps=6
  [[ $word == koch ]] || steps=0
  "$bin" "${lines[@]}" --steps $steps --stroke navy --width 2 --fit \
    --png "$pictures/$word.png" --svg "$pictures/$word.svg" \
    --pdf "$pictures/$word.pdf" "$work/$word" >/dev/null ||
    fail "streamed against whole: $word: status $?"
  pdfinfo "$pictures/$word.pdf" | grep -v Date >"$work/$word.pdfinfo"
done
cmp -s "$pictures/koch.png" "$pictures/koch_word.png" ||
  fail "streamed lines png differs from the word's"
cmp -s "$pictures/koch.svg" "$pictures/koch_word.svg" ||
  fail "streamed lines svg differs from the word's"
cmp -s "$work/koch.pdfinfo" "$work/koch_word.pdfinfo" ||
  fail "streamed lines pdf differs from the word's"
rm -f "$pictures"/koch*
# Too many runs of lines for a flat vector picture (a PDF, an SVG drawn
# line by line): refused before drawing. By blocks, the SVG of the same
# figure is a few kilobytes.
printf '{F:F+F+;}F' >"$work/runs"
for args in "--pdf $pictures/runs.pdf" "--exact --svg $pictures/runs.svg"; do
  # shellcheck disable=SC2086
  expect "flat vector picture of too many lines ($args)" 1 '' \
    "lsystem: the figure has 16777216 runs of lines, more than the 10000000 that an SVG or PDF is drawn with: draw it as a PNG$nl" \
    -- --turtle lines --steps 24 $args "$work/runs"
done
expect "svg by blocks of too many lines for a flat one" 0 '' '' \
  -- --turtle lines --steps 24 --svg "$pictures/runs.svg" "$work/runs"
[ "$(wc -c <"$pictures/runs.svg")" -lt 100000 ] ||
  fail "svg by blocks of 2^24 lines is not small"
xmllint --noout "$pictures/runs.svg" || fail "svg by blocks is not well formed"
rm -f "$pictures"/runs*
# Bad values of the line turtle's options: one line, status 2.
while IFS='|' read -r name message args; do
  # shellcheck disable=SC2086
  expect "$name" 2 '' "lsystem: $message$hint$nl" -- $args "$work/koch"
done <<'CASES'
angle not a number|option --angle needs a number, not 'x'|--turtle lines --angle x
angle not finite|option --angle needs a number, not 'inf'|--turtle lines --angle inf
angle with junk|option --angle needs a number, not '60deg'|--turtle lines --angle=60deg
negative step|option --step value '-1' is out of range (more than 0 and at most 1e+06)|--turtle lines --step -1
zero scale|option --scale value '0' is out of range (more than 0 and at most 1e+06)|--turtle lines --scale 0
fill with squares|option --fill is the line turtle's: add --turtle lines|--fill --png x.png
fill without a picture|option --fill needs a picture: --png, --svg or --pdf|--turtle lines --fill
fill with a value|option --fill takes no value|--turtle lines --fill=yes --png x.png
zero width|option --width value '0' is out of range (more than 0 and at most 1e+06)|--turtle lines --width 0
thinning past 1|option --thinning value '1.5' is out of range (more than 0 and at most 1)|--turtle lines --thinning 1.5
no such colour|option --stroke needs a colour (a name or #rrggbb), not 'blu'|--turtle lines --stroke blu
an empty colour in a list|option --stroke needs a colour (a name or #rrggbb), not ''|--turtle lines --stroke red,
short hex|option --background needs a colour (a name or #rrggbb), not '#12345'|--turtle lines --background #12345
no such turtle|option --turtle needs lines or squares, not 'circles'|--turtle circles
line option with squares|option --angle is the line turtle's: add --turtle lines|--angle 30
pdf with squares|option --pdf draws lines: add --turtle lines|--turtle squares --pdf x.pdf
two pictures on stdout|only one picture can go to standard output|--turtle lines --png - --pdf -
exact with a value|option --exact takes no value|--turtle lines --exact=yes
exact with squares|option --exact is the line turtle's: add --turtle lines|--exact
CASES
# The top of each range is a value.
for top in "--thinning 1" "--step 1000000" "--width 1000000"; do
  # shellcheck disable=SC2086
  expect "at the top of the range: $top" 0 '' '' -- --turtle lines $top \
    --png "$pictures/top.png" "$work/koch"
done
rm -f "$pictures/top.png"
# A figure of 4.2 * 10^12 pixels, past 64 bits once multiplied by a limit:
# scaled down to a line of pixels, the whole figure in it.
printf '{F:FF;}F' >"$work/long"
too_long="the figure is 4194304000017x17 pixels, more than"
expect "a figure of 4.2e12 pixels" 0 '' \
  "lsystem: $too_long 8192 on a side: '$pictures/long.png' is scaled down to 8192x1
lsystem: $too_long 4194304, as far as Cairo reaches, on a side: '$pictures/long.svg' is scaled down to 4194304x1$nl" \
  -- --turtle lines --fit --steps 22 --step 1e6 --heading 0 \
  --png "$pictures/long.png" --svg "$pictures/long.svg" "$work/long"
[[ $(png_facts "$pictures/long.png") == 8192x1 ]] ||
  fail "a figure of 4.2e12 pixels: png $(png_facts "$pictures/long.png")"
grep -q 'viewBox="0 0 4194304 1"' "$pictures/long.svg" ||
  fail "a figure of 4.2e12 pixels: svg $(head -c 300 "$pictures/long.svg")"
rm -f "$pictures"/long.*
expect "line option without a value" 2 '' \
  "lsystem: option --heading needs a value$hint$nl" -- "$work/koch" --turtle lines --heading

# Settings lines: the text's drawing is the one its options would give,
# an option on the command line goes over the text's, a bad value is one
# line naming its line with nothing drawn, and --text keeps the lines as
# they stood.
head=$'A Koch curve.\nturtle: lines\nangle: 60\r\n  heading: 0\nstroke: navy\n\n{F:F+F--F+F;}'
printf '%sF\n' "$head" >"$work/koch_set"
for run in "text|" "over|--angle 90"; do
  name=${run%%|*} over=${run#*|}
  # shellcheck disable=SC2086
  "$bin" $over --steps 3 --fit --png "$pictures/set.png" \
    --svg "$pictures/set.svg" "$work/koch_set" || fail "settings, $name: status $?"
  # shellcheck disable=SC2086
  "$bin" "${lines[@]}" --stroke navy $over --steps 3 --fit \
    --png "$pictures/options.png" --svg "$pictures/options.svg" "$work/koch" ||
    fail "options, $name: status $?"
  if ! cmp -s "$pictures/set.png" "$pictures/options.png" ||
    ! cmp -s "$pictures/set.svg" "$pictures/options.svg"; then
    fail "settings, $name: not the pictures of the same options"
  fi
  [[ $name != text ]] || cp "$pictures/set.png" "$pictures/text.png"
done
if cmp -s "$pictures/set.png" "$pictures/text.png"; then
  fail "settings: --angle 90 did not change the text's picture"
fi
# The text's turtle is the one a PDF needs.
expect "a pdf of a text that draws lines" 0 '' '' \
  -- --pdf "$pictures/set.pdf" koch_set
rm -f "$pictures"/set.* "$pictures"/options.* "$pictures/text.png"
expect "text keeps the settings lines" 0 "${head}F+F--F+F$nl" '' \
  -- --text koch_set
printf 'turtle: lines\nangle: sixty\n{F:F+F;}F' >"$work/bad_set"
expect "a bad setting" 1 '' "lsystem: line 2: angle needs a number, not 'sixty'$nl" \
  -- --angle 30 --png "$pictures/bad.png" bad_set
[[ ! -e $pictures/bad.png ]] || fail "a bad setting: a picture was drawn"
# The text's likely mistakes: a warning each, and the command goes on.
# TEXT and OUT are printf formats.
while IFS='|' read -r name text args out warning; do
  # shellcheck disable=SC2059
  printf "$text" >"$work/mistake"
  # shellcheck disable=SC2059
  want=$(printf "$out")
  [[ -z $want ]] || want+=$nl
  # shellcheck disable=SC2086
  expect "$name" 0 "$want" "lsystem: warning: $warning$nl" -- $args mistake
done <<'CASES'
key with a blank|{a :b;}a|--steps 1|a|line 1: rule set 0's key "a " has a blank in it, which a block keeps as it keeps every byte: write the pair without blanks, as in {F:F+F;}
key with a line end|{a:b;\nb:c;}a|--steps 1|b|line 2: rule set 0's key "\nb" has a line end in it, which a block keeps as it keeps every byte: write the block on one line
key of two bytes|{ab:c;}ab|--steps 1|ab|line 1: rule set 0's key "ab" is 2 bytes long, and only keys of one byte rewrite
arrow in a block|A curve.\n{F->F+F;}F|--steps 1|F|line 2: rule set 0 has "->" in it: a rule is written KEY:VALUE; as in {F:F+F;}
Unicode minus|{F:F+F\xe2\x88\x92F;}F|--steps 0|F|line 1: rule set 0 has a Unicode minus, "−", where the turn is the ASCII "-"
arrow rule as a bare word|F -> F+F\n||F -> F+F|line 1: the text has no block, so all of it is one word, but "F -> F+F" reads as a rule: write it as a block, {F:F+F;}, before the starting word
nothing to draw|turtle: lines\n{A:B-A-B;}A|--png /dev/null||nothing to draw: the line turtle draws with F and G, and the word never holds one (its letters: A and B); draw: LETTERS (or --draw) names the letters that draw
CASES

# Pictures that cannot be written: one line, status 1, nothing printed, and
# no file, partial or temporary, left behind; a picture already there stays
# as it was.
printf 'old' >"$pictures/kept.png"
listing() { find "$1" -mindepth 1 -printf '%f\n' | sort; }
before=$(listing "$pictures")
# left_behind NAME: the pictures' folder is as it was before; if not, says
# what stayed and removes the hidden files, so that the next check starts
# clean.
left_behind() {
  [[ $(listing "$pictures") == "$before" ]] && return
  fail "$1: files left behind: $(listing "$pictures" | tr '\n' ' ')"
  find "$pictures" -mindepth 1 -name '.*' -delete
}
# unwritable NAME PATH REASON [ARGS...]: --png PATH (and, with ARGS, those
# options too) fails with REASON.
unwritable() {
  local name=$1 path=$2 reason=$3
  shift 3
  expect "$name" 1 '' "lsystem: cannot write '$path': $reason$nl" \
    -- --fit --png "$path" "$@" "$work/seed"
}
unwritable "no such folder" "$pictures/none/out.png" "No such file or directory"
unwritable "a file for a folder" "$work/seed/out.png" "Not a directory"
unwritable "a folder for a file" "$pictures" "Is a directory"
unwritable "a full device" /dev/full "No space left on device"
expect "a full device, svg" 1 '' \
  "lsystem: cannot write '/dev/full': No space left on device$nl" \
  -- --svg /dev/full "$work/seed"
# The PNG is complete but waits for the SVG, which fails: neither is put in
# place.
expect "the png waits for the svg" 1 '' \
  "lsystem: cannot write '/dev/full': No space left on device$nl" \
  -- --png "$pictures/kept.png" --svg /dev/full "$work/seed"
# The line turtle's pictures likewise, each failing in its own writer.
for format in png svg pdf; do
  expect "lines, a full device, $format" 1 '' \
    "lsystem: cannot write '/dev/full': No space left on device$nl" \
    -- --turtle lines --"$format" /dev/full "$work/koch"
done
expect "lines: the png waits for the pdf" 1 '' \
  "lsystem: cannot write '/dev/full': No space left on device$nl" \
  -- --turtle lines --png "$pictures/kept.png" --pdf /dev/full "$work/koch"
[[ $(cat "$pictures/kept.png") == old ]] ||
  fail "a picture that waited for one that failed is replaced"
left_behind "pictures that cannot be written"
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

# The destination is opened as "> FILE" would open it, then replaced whole.
dest=$work/dest
mkdir -p "$dest/links" "$dest/files"
# A symbolic link into another folder, and a dangling one: the target is
# written, with the temporary file beside it, and the link stays.
printf 'old' >"$dest/files/target.png"
ln -s ../files/target.png "$dest/links/link.png"
ln -s ../files/new.png "$dest/links/dangling.png"
for link in link dangling; do
  "$bin" --steps 0 --png "$dest/links/$link.png" "$work/seed" >/dev/null ||
    fail "through a $link: status $?"
  [[ -L $dest/links/$link.png ]] || fail "through a $link: the link is replaced"
done
for target in target.png new.png; do
  [[ $(png_facts "$dest/files/$target") == 600x400 ]] ||
    fail "through a link, $target: $(png_facts "$dest/files/$target")"
done
[[ $(listing "$dest/files" | tr '\n' ' ') == "new.png target.png " &&
  $(listing "$dest/links" | tr '\n' ' ') == "dangling.png link.png " ]] ||
  fail "links: files left behind: $(find "$dest" -name '.*')"
ln -s loop "$dest/loop"
unwritable "a loop of links" "$dest/loop" "Too many levels of symbolic links"
[[ -L $dest/loop ]] || fail "a loop of links: the link is replaced"
# As root, /dev/stdout on a file is a link like any other: the file is
# replaced, the link stays (it is restored if not, for what runs next).
if [[ $(id -u) == 0 && -L /dev/stdout ]]; then
  "$bin" --steps 0 --png /dev/stdout "$work/seed" >"$dest/stdout.png" ||
    fail "/dev/stdout on a file: status $?"
  if [[ ! -L /dev/stdout ]]; then
    fail "/dev/stdout on a file: the link is replaced"
    rm -f /dev/stdout && ln -s /proc/self/fd/1 /dev/stdout
  fi
  [[ $(png_facts "$dest/stdout.png") == 600x400 ]] ||
    fail "/dev/stdout on a file: $(png_facts "$dest/stdout.png")"
fi
# A named pipe is written, not replaced.
mkfifo "$dest/fifo"
timeout 10 cat "$dest/fifo" >"$work/from_fifo" &
reader=$!
"$bin" --steps 0 --svg "$dest/fifo" "$work/seed" >/dev/null ||
  fail "a named pipe: status $?"
wait "$reader" || fail "a named pipe: nothing written to it"
[[ -p $dest/fifo ]] || fail "a named pipe: replaced"
svg_check "a named pipe" "$work/from_fifo" 15 "0 0 600 400"
# A replaced file keeps its mode and, as root, its owner and group.
printf 'old' >"$dest/private.png"
chmod 600 "$dest/private.png"
owner=$(id -u):$(id -g)
if [[ $(id -u) == 0 ]]; then
  owner=65534:65534
  chown "$owner" "$dest/private.png"
fi
(umask 022 && "$bin" --steps 0 --png "$dest/private.png" "$work/seed" >/dev/null)
[[ $(stat -c %a:%u:%g "$dest/private.png") == "600:$owner" ]] ||
  fail "kept mode and owner: $(stat -c %a:%u:%g "$dest/private.png"), expected 600:$owner"
[[ $(png_facts "$dest/private.png") == 600x400 ]] || fail "kept mode: not replaced"
# A read-only file in a folder that may be written is refused, as "> FILE"
# refuses it; root may write anything, so as root a user tries.
mkdir "$dest/own"
printf 'old' >"$dest/own/read-only.png"
chmod 444 "$dest/own/read-only.png"
as_user=()
if [[ $(id -u) == 0 ]]; then
  chmod o+x "$work" "$dest"
  chown -R 65534:65534 "$dest/own"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_user[@]}" "$bin" --steps 0 --png "$dest/own/read-only.png" "$work/seed" \
  >"$work/out" 2>"$work/err"
status=$?
[[ $status == 1 && ! -s $work/out &&
  $(cat "$work/err") == "lsystem: cannot write '$dest/own/read-only.png': Permission denied" ]] ||
  fail "read-only: status $status, stderr '$(cat "$work/err")'"
if ! printf 'old' | cmp -s - "$dest/own/read-only.png" ||
  [[ $(listing "$dest/own") != read-only.png ]]; then
  fail "read-only: replaced, or files left behind"
fi
# Names up to the file system's limit of 255 bytes: the temporary file's
# name is cut to fit.
for length in 250 255; do
  printf -v name '%*s' "$length" ''
  name=${name// /n}
  "$bin" --steps 0 --png "$dest/$name" "$work/seed" >/dev/null 2>"$work/err" ||
    fail "a name of $length bytes: $(cat "$work/err")"
  [[ $(png_facts "$dest/$name") == 600x400 ]] || fail "a name of $length bytes: no picture"
done
# A streamed word draws what the same word drawn whole does: here 236,193
# symbols, the stream's pieces many, walked twice for --fit.
printf '{a:a[+a][-a];}a' >"$work/branching"
"$bin" --steps 10 branching >"$work/word"
printf '{}%s' "$(cat "$work/word")" >"$work/expanded"
"$bin" --steps 10 --fit --png "$pictures/streamed.png" \
  --svg "$pictures/streamed.svg" branching >/dev/null
"$bin" --steps 0 --fit --png "$pictures/whole.png" --svg "$pictures/whole.svg" \
  expanded >/dev/null
cmp -s "$pictures/streamed.png" "$pictures/whole.png" ||
  fail "streamed png differs from the word's"
cmp -s "$pictures/streamed.svg" "$pictures/whole.svg" ||
  fail "streamed svg differs from the word's"
[[ $(png_facts "$pictures/streamed.png") != "not a PNG" ]] ||
  fail "streamed png: not a PNG"
# Rewritten in memory, the word draws too.
"$bin" --from 2 --steps 3 --svg - unbalanced >"$work/out.svg" ||
  fail "in-memory svg: status $?"
svg_check "in-memory svg" "$work/out.svg" 3 "0 0 600 400"
rm -f "$pictures"/streamed.* "$pictures"/whole.*

# A disk that fills up while the picture is written: a file size limit
# makes the writes fail the same way, on an ordinary file, whether or not
# the caller ignores the signal (SIGXFSZ) that the limit sends.
printf '{a:a[+a]a;}a' >"$work/grow"
for xfsz in default ignore; do
  (
    ulimit -f 4
    exec env --"$xfsz"-signal=XFSZ "$bin" --steps 6 --fit \
      --svg "$pictures/big.svg" "$work/grow"
  ) >"$work/out" 2>"$work/err"
  status=$?
  [[ $status == 1 && ! -s $work/out ]] || fail "a full disk, SIGXFSZ $xfsz: status $status"
  [[ $(cat "$work/err") == "lsystem: cannot write '$pictures/big.svg': File too large" ]] ||
    fail "a full disk, SIGXFSZ $xfsz: stderr '$(cat "$work/err")'"
  left_behind "a full disk, SIGXFSZ $xfsz"
done
# A run killed while its PNG waits for its SVG, which is stuck on a pipe
# nobody reads: the temporary PNG goes with it, whichever signal ends it.
# (env gives back the signals that a shell ignores in a background job.)
printf '{a:aa--[--a++a++a]++[++a--a--a];}a' >"$work/bush"
mkfifo "$work/pipe"
exec 3<>"$work/pipe"
ulimit -c 0
for signal in TERM INT HUP QUIT USR1 ALRM; do
  env --default-signal "$bin" --steps 4 --fit --png "$pictures/killed.png" \
    --svg - "$work/bush" >"$work/pipe" 2>"$work/err" &
  pid=$!
  for _ in {1..1000}; do
    [[ -n $(find "$pictures" -name '.killed.png.*') ]] && break
    sleep 0.01
  done
  [[ -n $(find "$pictures" -name '.killed.png.*') ]] ||
    fail "killed by SIG$signal: no temporary file appeared"
  kill -"$signal" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  [[ $status == $((128 + $(kill -l "$signal"))) ]] ||
    fail "killed by SIG$signal: status $status"
  left_behind "killed by SIG$signal"
done
exec 3<&-
[[ $(cat "$pictures/kept.png") == old ]] || fail "kept.png was replaced"
# A reader of the SVG that goes away ends the run by SIGPIPE, which takes
# the PNG's temporary file with it; a SIGPIPE that the caller ignores stays
# ignored, and the run ends quietly with status 1 instead.
for pipe in default:141 ignore:1; do
  env --"${pipe%:*}"-signal=PIPE "$bin" --steps 6 --fit \
    --png "$pictures/piped.png" --svg - "$work/bush" 2>"$work/err" |
    head -c 100 >/dev/null
  status=${PIPESTATUS[0]}
  [[ $status == "${pipe#*:}" && ! -s $work/err ]] ||
    fail "SIGPIPE ${pipe%:*}: status $status, stderr '$(cat "$work/err")'"
  left_behind "SIGPIPE ${pipe%:*}"
done

# Failed writes: one line with the system's reason, status 1, for the word,
# the length, the help and the messages themselves.
full_out() {
  local name=$1 reason=$2
  shift 2
  local status=0
  "$@" 2>"$work/err" || status=$?
  [[ $status == 1 ]] || fail "$name: status $status, expected 1"
  [[ $(cat "$work/err") == "lsystem: cannot write to standard output: $reason" ]] ||
    fail "$name: stderr '$(cat "$work/err")'"
}
full_out "word into a full disk" "No space left on device" \
  "$bin" example >/dev/full
full_out "help into a full disk" "No space left on device" \
  "$bin" --help >/dev/full
full_out "-h into a full disk" "No space left on device" "$bin" -h >/dev/full
full_out "version into a full disk" "No space left on device" \
  "$bin" --version >/dev/full
full_out "length into a full disk" "No space left on device" \
  "$bin" --length example >/dev/full
full_out "long stream into a full disk" "No space left on device" \
  "$bin" --steps 30 doubling >/dev/full
full_out "closed output" "Bad file descriptor" "$bin" example >&-
status=0
"$bin" --stpes example 2>/dev/full || status=$?
[[ $status == 1 ]] || fail "message into a full disk: status $status, expected 1"

# A reader that goes away ends the command quietly: by SIGPIPE as usual, or
# with status 1 and no message when SIGPIPE is ignored.
"$bin" --steps 40 doubling 2>"$work/err" | head -c 5 >/dev/null
status=${PIPESTATUS[0]}
[[ $status == 141 && ! -s $work/err ]] ||
  fail "closed pipe: status $status, stderr '$(cat "$work/err")'"
(
  trap '' PIPE
  "$bin" --steps 40 doubling 2>"$work/err" | head -c 5 >/dev/null
  echo "${PIPESTATUS[0]}" >"$work/status"
)
[[ $(cat "$work/status") == 1 && ! -s $work/err ]] ||
  fail "closed pipe, SIGPIPE ignored: status $(cat "$work/status"), stderr '$(cat "$work/err")'"

# Memory: 2^34 (over 10^10) symbols streamed into /dev/null, and 10^5
# levels deep, each in under 16 MiB of resident memory; the stream outlasts
# a second but writes no progress, standard error being no terminal.
if [[ $sanitized != 1 ]]; then
  peak_kib() {
    /usr/bin/time -f '%M' -o "$work/time" "$bin" "$@" >/dev/null 2>"$work/err"
    tail -n 1 "$work/time"
  }
  peak=$(peak_kib --steps 34 doubling)
  ((peak < 16384)) || fail "2^34 symbols: peak resident memory $peak KiB"
  [[ ! -s $work/err ]] || fail "progress without a terminal: $(od -c "$work/err" | head -2)"
  printf '{a:bX;b:aY;}a' >"$work/deep"
  peak=$(peak_kib --steps 100000 deep)
  ((peak < 16384)) || fail "10^5 levels: peak resident memory $peak KiB"
  # A picture of 1.9 * 10^7 commands, drawn as the word is made.
  peak=$(peak_kib --steps 14 --png "$work/big.png" branching)
  ((peak < 16384)) || fail "picture of 10^7 commands: peak resident memory $peak KiB"
  # And of 4^10 lines, stroked in pieces.
  peak=$(peak_kib --turtle lines --angle 60 --step 0.01 --steps 10 \
    --png "$work/big.png" koch)
  ((peak < 16384)) || fail "picture of 10^6 lines: peak resident memory $peak KiB"
  echo "peak resident memory: streams of 2^34 symbols and of 10^5 levels, a picture of 1.9 * 10^7 commands and one of 10^6 lines, each in under 16 MiB"

  # In memory, running out of it is one line and status 1.
  printf '{a:aa[;}x[a]y' >"$work/unbalanced_doubling"
  status=0
  (ulimit -v 30000 && "$bin" --from 2 --steps 40 unbalanced_doubling) \
    >/dev/null 2>"$work/err" </dev/null || status=$?
  [[ $status == 1 && $(cat "$work/err") == "$unpaired""lsystem: out of memory" ]] ||
    fail "out of memory: status $status, stderr '$(cat "$work/err")'"
fi

# The field's rule language: a text with an "axiom:" line.
cat >"$work/book" <<'TEXT'
# the book's parametric example
steps: 3
axiom: B(2)A(4,4)
p1: A(x,y) : y <= 3 -> A(x*2, x+y)
p2: A(x,y) : y > 3 -> B(x)A(x/y, 0)
p3: B(x) : x < 1 -> C
p4: B(x) : x >= 1 -> B(x-1)
TEXT
expect "modules: the text's steps" 0 "CB(2)A(4,3)$nl" '' -- book
expect "modules: --steps" 0 "CB(1)A(8,7)$nl" '' -- --steps 4 book
expect "modules: --length refused" 1 '' \
  "lsystem: --length counts modules only where each one's successor is fixed: this rule set has contexts, conditions or weights$nl" \
  -- --length book
printf 'axiom: A(1)[A(2)]A(3)\nA(x) -> A(x+1)B\nset:\nA(x) -> C(x*2)\n' >"$work/sets"
expect "modules: --set and --from" 0 "A(1)[C(4)]A(3)$nl" '' -- --set 1 --from 2 sets
expect "modules: --length" 0 "500004$nl" '' -- --length --steps 499999 --from 2 sets
expect "modules: no such set" 1 '' \
  "lsystem: rule set 2 is not defined: the text defines 2 rule sets$nl" -- --set 2 sets
printf 'seed: 5\naxiom: X\nX -> F[+X]X : 1\nX -> F[-X]X : 3\n' >"$work/seeded"
sed 's/seed: 5/seed: 6/' "$work/seeded" >"$work/seeded6"
"$bin" --steps 6 --seed 6 seeded >"$work/a" 2>&1
"$bin" --steps 6 seeded6 >"$work/b" 2>&1
cmp -s "$work/a" "$work/b" || fail "modules: --seed does not stand for the text's seed"
"$bin" --steps 6 seeded >"$work/c" 2>&1
! cmp -s "$work/a" "$work/c" || fail "modules: another seed gave the same word"
# --text gives a text that reads again, its word as the axiom.
"$bin" --steps 2 --text seeded >"$work/again" || fail "modules: --text failed"
"$bin" --steps 4 seeded >"$work/four"
"$bin" --steps 0 again >"$work/zero"
grep -q '^axiom: F\[' "$work/again" || fail "modules: --text has no derived axiom"
[[ $(head -c 20 "$work/zero") == "$(sed -n 2p "$work/again" | cut -c8-27)" ]] ||
  fail "modules: the text --text printed does not read back"
# A text with steps: written by --text holds the word they reached and
# says "steps: 0": read again with no --steps it is that word, not grown a
# second time; --steps grows it on, as from the first text.
"$bin" --text book >"$work/book_text" || fail "modules: --text of steps: failed"
expect "modules: --text zeroes the steps" 0 \
  "# the book's parametric example${nl}steps: 0${nl}axiom: CB(2)A(4,3)$nl$(sed -n '4,$p' "$work/book")$nl" \
  '' -- --text book
expect "modules: the text --text wrote is its word" 0 "CB(2)A(4,3)$nl" '' -- book_text
expect "modules: --steps grows the written text on" 0 "CB(1)A(8,7)$nl" '' \
  -- --steps 1 book_text
# Each error on one line, with its line number, and status 1.
for bad in 'axiom: F(x)|line 1: unknown name '"'x'" \
  'axiom: F\nF(x -> G|line 2: an unclosed parenthesis' \
  'axiom: F\n-> G|line 2: a production without a module' \
  'axiom: F\nF -> G : lots|line 2: a weight that is not a number: '"'lots'" \
  'axiom: F(1e300)\nF(x) -> F(x*x)|step 1, module F(1e+300): a parameter that is not finite'; do
  printf '%b\n' "${bad%%|*}" >"$work/bad"
  expect "modules: ${bad#*|}" 1 '' "lsystem: ${bad#*|}$nl" -- bad
done
printf 'axiom: A\nA < A -> AA\nA -> AA\n' >"$work/context"
expect "modules: contexts in memory, within the budget" 1 '' \
  "lsystem: step 27: the word passes the budget of 67108864 modules in memory (a text with contexts is derived in memory)$nl" \
  -- --steps 30 context
# Steps that leave the word as it was, or bring it round again, end at once.
printf 'axiom: A\nA -> A\n' >"$work/still"
expect "modules: a fixed point streamed" 0 "A$nl" '' -- --steps 2147483647 still
printf 'axiom: A\nA -> B\nB -> A\n' >"$work/swap"
expect "modules: a cycle streamed" 0 "B$nl" '' -- --steps 2147483647 swap
printf 'axiom: B X\nB < X -> X\n' >"$work/still_context"
expect "modules: a fixed point in memory" 0 "BX$nl" '' \
  -- --steps 2147483647 still_context
# Modules of 1,000 parameters each pass the bytes a word may hold in memory
# long before its modules pass their count.
if [[ $sanitized != 1 ]]; then
  names=$(seq -s, -f 'x%.0f' 0 999)
  printf 'axiom: A(%s)\nB < A(%s) -> B\nA(%s) -> A(%s)A(%s)\n' \
    "${names//x/}" "$names" "$names" "$names" "$names" >"$work/wide"
  expect "modules: the bytes of a word in memory" 1 '' \
    "lsystem: step 17: the word passes the budget of 872415232 bytes in memory (its modules and their parameters) (a text with contexts is derived in memory)$nl" \
    -- --steps 30 wide
fi
# Drawn with lines and parameters: F(l) draws l.
printf 'axiom: F(50)+(90)F(20)\n' >"$work/ell"
"$bin" --steps 0 --fit --svg "$work/ell.svg" ell || fail "modules: no picture"
grep -q 'viewBox="0 0 3[67] 6[67]"' "$work/ell.svg" ||
  fail "modules: the picture is not 20 by 50 and the margins: $(grep -o 'viewBox="[^"]*"' "$work/ell.svg")"
# scale: is what a unit of those lengths is, --scale overrides it; the
# step of a plain F stays. A bad one names its line.
printf 'angle: 90\nscale: 10\naxiom: F(1)+F(2.5)F\n' >"$work/scaled"
"$bin" --steps 0 --svg "$work/scaled.svg" scaled || fail "scale: no picture"
grep -q 'd="M 300.5 200.5 L 300.5 190.5 L 265.5 190.5 "' "$work/scaled.svg" ||
  fail "scale: the lines drawn are $(grep -o 'd="[^"]*"' "$work/scaled.svg")"
"$bin" --steps 0 --scale 4 --svg "$work/scaled.svg" scaled || fail "--scale: no picture"
grep -q 'd="M 300.5 200.5 L 300.5 196.5 L 280.5 196.5 "' "$work/scaled.svg" ||
  fail "--scale: the lines drawn are $(grep -o 'd="[^"]*"' "$work/scaled.svg")"
printf 'axiom: F(1)\nscale: -2\n' >"$work/badscale"
expect "modules: a bad scale names its line" 1 '' \
  "lsystem: line 2: scale value '-2' is out of range (more than 0 and at most 1e+06)$nl" \
  -- --steps 0 --png "$work/badscale.png" badscale
# --fill: the ell drawn as large as 600x400 holds it, its lines 1 pixel
# wide; --fit alone keeps it the size it is (above).
"$bin" --steps 0 --fill --svg "$work/filled.svg" ell || fail "--fill: no picture"
if ! grep -Eq 'viewBox="0 0 1[0-9]{2} 399"' "$work/filled.svg" ||
  ! grep -q 'stroke-width:1;' "$work/filled.svg"; then
  fail "--fill: not 399 tall with lines 1 wide: $(grep -o 'viewBox="[^"]*"' "$work/filled.svg")"
fi
# A compact text's step is a length as well: a Koch curve 27 steps of 10
# pixels wide scaled up, one of 243 down, both to 599 pixels.
for steps in 3 5; do
  "$bin" --turtle lines --angle 60 --heading 0 --steps "$steps" --fill \
    --svg "$work/kochfill.svg" "$work/koch" || fail "--fill: no Koch curve"
  grep -q 'viewBox="0 0 599 1[0-9][0-9]"' "$work/kochfill.svg" ||
    fail "--fill: the Koch curve of $steps steps is $(grep -o 'viewBox="[^"]*"' "$work/kochfill.svg")"
done
# !(w) sets the width, ! alone thins it by the text's thinning, ] restores
# it; the 3D turns turn nothing, so the last F goes on straight.
printf 'width: 4\nthinning: 0.5\naxiom: F(10)[!F(10)]!(6)F(10)&(30)^\\/F\n' >"$work/widths"
"$bin" --steps 0 --svg "$work/widths.svg" widths || fail "modules: no picture of widths"
widths=$(grep -o 'stroke-width:[0-9.]*' "$work/widths.svg" | tr '\n' ' ')
[[ $widths == 'stroke-width:4 stroke-width:1 stroke-width:6 ' ]] ||
  fail "modules: the widths drawn are $widths"
grep -q 'd="M 300.5 190.5 L 300.5 170.5 "' "$work/widths.svg" ||
  fail "modules: a 3D turn changed the 2D turtle's heading"
# The line turtle's options need no --turtle lines here.
"$bin" --steps 0 --angle 45 --step 4 --pdf "$work/ell.pdf" ell ||
  fail "modules: the line options or --pdf refused without --turtle lines"
if [[ $sanitized != 1 ]]; then
  # 1.1 * 10^7 modules with parameters, streamed in bounded memory.
  printf 'axiom: A(1)\nA(x) -> F(x)[+(25)A(x*0.7)][-(25)A(x*0.8)]\n' >"$work/ptree"
  peak=$(peak_kib --steps 21 ptree)
  ((peak < 16384)) || fail "modules: streamed tree, peak resident memory $peak KiB"
fi

# Progress on a terminal: a line with the step, the symbols written of how
# many and the share done, erased at the end. LSYSTEM_PROGRESS_MS shortens
# the quiet second and the redraw interval, so that the lines show however
# fast the machine.
if command -v script >/dev/null; then
  LSYSTEM_PROGRESS_MS=1 script -qec "'$bin' --steps 35 doubling >/dev/null" \
    /dev/null </dev/null >"$work/tty" 2>&1
  grep -q $'\rlsystem: step 35/35, .* of 34.4 G symbols written ([0-9]* %), .* symbols/s\e\[K' "$work/tty" ||
    fail "progress: no progress line on the terminal: $(od -c "$work/tty" | head -3)"
  [[ $(tail -c 4 "$work/tty" | od -An -c | tr -d ' ') == '\r033[K' ]] ||
    fail "progress: the line is not erased at the end"
  if [[ $sanitized != 1 ]]; then
    LSYSTEM_PROGRESS_MS=1 script -qec \
      "'$bin' --steps 14 --png '$work/big.png' branching >/dev/null" \
      /dev/null </dev/null >"$work/tty" 2>&1
    grep -q $'\rlsystem: step 14/14, .* of 19.1 M symbols drawn ([0-9]* %), .* symbols/s\e\[K' "$work/tty" ||
      fail "progress: no progress line while drawing: $(od -c "$work/tty" | head -3)"
  fi
  script -qec "'$bin' --steps 20 doubling >/dev/null" /dev/null \
    </dev/null >"$work/tty" 2>&1
  [[ ! -s $work/tty ]] || fail "progress: shown for a run under a second"
  # A word too long for its length to be printed still streams, progress
  # line or not: the line's share does not ask for the printed length.
  script -qec "'$bin' --steps 4000000 doubling | head -c 20 >'$work/head'" \
    /dev/null </dev/null >"$work/tty" 2>&1
  [[ $(cat "$work/head") == aaaaaaaaaaaaaaaaaaaa ]] ||
    fail "progress: a word past the printed lengths did not stream: $(head -c 200 "$work/tty")"
fi

# The rule language's lengths, exact at any size: each text prints what its
# compact twin prints (checked above), the line past 10^6 digits too, with
# the same status; parameters that pick no production change nothing.
printf 'axiom: A\nA -> AA\n' >"$work/m_doubling"
printf 'axiom: A(1)\nA(x) -> A(x+1)B\n' >"$work/m_linear"
printf 'axiom: A\nA -> A[+A][-A]\n' >"$work/m_branching"
printf 'axiom: A\nA -> AAAAAAAAAA\n' >"$work/m_tenfold"
expect "modules: length past 2^64" 0 "18446744073709551616$nl" '' \
  -- --length --steps 64 m_doubling
while read -r steps compact modules; do
  for name in compact modules; do
    status=0
    timeout 10 "$bin" --length --steps "$steps" "${!name}" \
      >"$work/$name.out" 2>"$work/$name.err" || status=$?
    echo "$status" >>"$work/$name.out"
  done
  if ! cmp -s "$work/compact.out" "$work/modules.out" ||
    ! cmp -s "$work/compact.err" "$work/modules.err"; then
    fail "modules: --length --steps $steps $modules: '$(head -c 80 "$work/modules.out")' '$(cat "$work/modules.err")', not as $compact"
  fi
done <<'EOF'
0 doubling m_doubling
64 doubling m_doubling
10000 doubling m_doubling
2147483647 linear m_linear
2095900 branching m_branching
999999 tenfold m_tenfold
2147483647 doubling m_doubling
2095904 branching m_branching
1000000 tenfold m_tenfold
EOF
# Many kinds that keep changing (A with 0 to 199 parameters, each to the
# next) are counted in 64 bits, at once.
names=x0
for ((k = 1; k < 200; k++)); do names+=",x$k"; done
{
  echo 'axiom: A'
  echo 'A -> A(1)B'
  for ((k = 1; k < 200; k++)); do
    echo "A(${names%%,x"$k"*}) -> A(${names%%,x"$k"*},1)B"
  done
} >"$work/m_kinds"
timeout 10 "$bin" --length --steps 2147483647 m_kinds >"$work/out" 2>&1 ||
  fail "modules: many kinds: status $?"
[[ $(cat "$work/out") == 201 ]] || fail "modules: many kinds: $(head -c 200 "$work/out")"

# Progress on a terminal for the rule language too: the streamed word's
# modules written of how many, the steps taken in memory, the drawing.
if command -v script >/dev/null; then
  LSYSTEM_PROGRESS_MS=1 script -qec "'$bin' --steps 20 m_doubling >/dev/null" \
    /dev/null </dev/null >"$work/tty" 2>&1
  grep -q $'\rlsystem: step 20/20, .* of 1048.6 k symbols written ([0-9]* %), .* symbols/s\e\[K' "$work/tty" ||
    fail "modules: no progress line on the terminal: $(od -c "$work/tty" | head -3)"
  [[ $(tail -c 4 "$work/tty" | od -An -c | tr -d ' ') == '\r033[K' ]] ||
    fail "modules: the progress line is not erased at the end"
  if [[ $sanitized != 1 ]]; then
    LSYSTEM_PROGRESS_MS=1 script -qec "'$bin' --steps 20 context >/dev/null" \
      /dev/null </dev/null >"$work/tty" 2>&1
    grep -q $'\rlsystem: step [0-9]*/20, rewriting a word of .* symbols\e\[K' "$work/tty" ||
      fail "modules: no progress line in memory: $(od -c "$work/tty" | head -3)"
    grep -q $'\rlsystem: step 20/20, .* of 1048.6 k symbols written ([0-9]* %), .* symbols/s\e\[K' "$work/tty" ||
      fail "modules: no progress line writing a word made in memory: $(od -c "$work/tty" | head -3)"
    printf 'axiom: A(1)\nA(x) -> F(x)[+(25)A(x*0.7)][-(25)A(x*0.8)]\n' >"$work/ptree"
    LSYSTEM_PROGRESS_MS=1 script -qec \
      "'$bin' --steps 16 --exact --png '$work/ptree.png' ptree >/dev/null" \
      /dev/null </dev/null >"$work/tty" 2>&1
    grep -q $'\rlsystem: step 16/16, .* of 524.3 k symbols drawn ([0-9]* %), .* symbols/s\e\[K' "$work/tty" ||
      fail "modules: no progress line while drawing: $(od -c "$work/tty" | head -3)"
    # Modules counted, not the bytes of their parameters: never more drawn
    # than the word holds.
    tr '\r' '\n' <"$work/tty" |
      sed -n 's/.*step 16\/16, \([0-9.]*\)\( k\)\{0,1\} of 524.3 k symbols drawn.*/\1\2/p' |
      awk '{ v = $1; if ($2 == "k") v *= 1000; if (v > 524300) bad = 1 } END { exit bad }' ||
      fail "modules: more modules drawn than the word holds: $(tr '\r' '\n' <"$work/tty" | tail -2)"
  fi
  script -qec "'$bin' --steps 10 m_doubling >/dev/null" /dev/null \
    </dev/null >"$work/tty" 2>&1
  [[ ! -s $work/tty ]] || fail "modules: progress shown for a run under a second"
fi

# Reading a text: the axiom line that is read is the one written back, every
# setting is read with the text, and each message names its line.
printf 'angle: 30\n\raxiom: A(1)\np1: A(x) -> A(x+1)B\n' >cr_axiom
expect "a CR before axiom: written back" 0 \
  $'angle: 30\naxiom: A(4)BBB\np1: A(x) -> A(x+1)B\n' '' -- --text --steps 3 cr_axiom
printf 'turtle: line\naxiom: F\nF -> FF\n' >bad_turtle
for args in "bad_turtle" "--png $work/bad.png bad_turtle"; do
  # shellcheck disable=SC2086
  expect "a bad setting read with the text: $args" 1 '' \
    "lsystem: line 1: turtle needs lines or squares, not 'line'$nl" -- $args
done
[[ ! -e $work/bad.png ]] || fail "a bad setting: a picture was written"
printf 'axiom: F\nstep: 2\nwidth: 0\nF -> FF\n' >bad_width
expect "a bad setting on line 3" 1 '' \
  "lsystem: line 3: width value '0' is out of range (more than 0 and at most 1e+06)$nl" \
  -- bad_width
printf 'draw: A B\naxiom: A\nA -> AB\n' >draw_blanks
expect "draw letters with blanks" 0 '' '' -- --png "$work/draw.png" draw_blanks
[[ -s $work/draw.png ]] || fail "draw letters with blanks: no picture"
printf 'turtle: lines\ndraw: A B\n{A:AB;}A\n' >draw_blanks_compact
expect "draw letters with blanks, compact" 0 'AB'"$nl" '' -- draw_blanks_compact
printf '{F:F+F;\nF\n' >unclosed
expect "an unclosed block" 1 '' "lsystem: the { at offset 0 is never closed$nl" -- unclosed
printf '{F:F;}}F\n' >stray_close
expect "a } that closes no block" 1 '' \
  "lsystem: the } at offset 6 closes no block$nl" -- stray_close
printf 'angle: 25.7\xc2\xb1\naxiom: F\n' >plus_minus
expect "a whole character in a message" 1 '' \
  $'lsystem: line 1: an unexpected \'\xc2\xb1\'\n' -- plus_minus
printf 'angle: 25.7\xc2\naxiom: F\n' >half
expect "an invalid byte escaped" 1 '' \
  "lsystem: line 1: an unexpected '\\xC2'$nl" -- half
printf 'axiom: F\nF -> FF : -1\n' >negative_weight
expect "a negative weight" 1 '' "lsystem: line 2: a negative weight: '-1'$nl" \
  -- negative_weight
# The book's typography reads as the ASCII it stands for, and a text typed
# with the book's axiom key is written back with it.
printf 'n=2, \xce\xb4=90\xc2\xb0\n\xcf\x89: F\np: F \xe2\x86\x92 F\xe2\x88\x92F\n' >book_typed
printf 'steps: 2\nangle: 90\naxiom: F\np1: F -> F-F\n' >ascii_typed
expect "the book's typography" 0 "F-F-F-F$nl" '' -- book_typed
expect "its ASCII typing" 0 "F-F-F-F$nl" '' -- ascii_typed
expect "the book's axiom key written back" 0 \
  $'n=0, \xce\xb4=90\xc2\xb0\n\xcf\x89: F-F-F-F\np: F \xe2\x86\x92 F\xe2\x88\x92F\n' '' \
  -- --text book_typed
# Neighbours grown apart can spell what the text reads as something else:
# such a word is not written as a text that would open to another word.
printf 'axiom: A B\nA -> F/\nB -> *F\n' >spells_a_comment
expect "a word that spells a comment is not written as a text" 1 '' \
  "lsystem: the word holds '/*', which the text reads as the start of a comment: its text would open to another word, so it is not written$nl" \
  -- --text spells_a_comment
expect "the same word printed" 0 "F/*F$nl" '' -- spells_a_comment
printf 'axiom: F\nF -> F[+F\nF -> F]F\n' >unpaired_modules
expect "unpaired brackets in a successor" 0 "F[+F$nl" \
  "lsystem: warning: line 2: a successor whose brackets do not pair, with a '[' without its ']' (and 1 more like it)$nl" \
  -- unpaired_modules
printf 'axiom: F\nF -> F?P(x,y)\n' >query
expect "a query module" 1 '' \
  "lsystem: line 2: query modules (?P) are not supported$nl" -- query

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all lsystem command checks passed"
