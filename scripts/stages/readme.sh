#!/usr/bin/env bash
# The commands that README.md and the manual pages show, run as a user types
# them from this checkout, with no display: `./scripts/run` (the demo in a
# virtual display, whose picture must be the README's docs/demo.png), every
# example below, and `./scripts/run --web` (it must print the page's
# address, serve every file the build put in build/web/ as built, with its
# type, and stop on Ctrl-C, that is SIGINT to its process group, leaving no
# process behind). The programs are the
# ones those commands build (Release into build/, the page into build/web/),
# not the test builds: about 20 s on 2 cores after the web stage.
#
# The examples are read from the documents, never copied here, so a changed
# command or output fails here:
#   - README.md: the lines of each block fenced by "```sh" and "```";
#     the manual pages (lsystem/lsystem.1.in, app/sprout.6.in): the lines
#     between .EX and .EE, with the roff escapes \(aq \(dq \(ga \- \& \e
#     read as the characters they print (any other escape, or a request
#     line, fails: the reader would misread it).
#   - "$ COMMAND" starts an example. A line ending in |, \, && or || goes
#     on to the next line, as in the shell. The lines after it, up to the
#     next "$ " or the end of the block, are what it prints (standard output
#     and error together, as a terminal shows them; standard input is
#     /dev/null and no output a terminal); none means it prints nothing.
#   - A command that writes pictures need show no output: its output is
#     then not compared, but each picture file must be a PNG (an SVG or a
#     PDF if its name ends so). Picture files are the FILE of --png FILE,
#     --svg FILE, --pdf FILE and, when a picture goes to standard output
#     (--png -), that of a "> FILE" redirection; none under /dev. One that
#     exists already (kept in the checkout) must come out the same, byte for
#     byte; each is put back as it was, or removed, afterwards.
#   - Every example must end with status 0 (show a failure with
#     `; echo "status $?"`). README examples run from the project folder;
#     manual page examples from an empty folder, with build/lsystem on PATH.
#   - A line of a README block before its first "$ " is a command shown
#     without output (a "# ..." comment after it aside). One of ./scripts/
#     must be a command this stage runs itself, or ./scripts/test, which
#     runs it; any other is only named in the log (it may need a display,
#     or files an earlier line made): give it a "$ " to have it run. In a
#     manual page such lines are text (a rule text, say), not run.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

root=$PWD
scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme.XXXXXX")
group=""
cleanup() {
  # Only the process group this stage started, if a failure left it.
  if [ -n "$group" ]; then
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

# The shell commands a block shows without output.
known_plain=("./scripts/run" "./scripts/run --web" "./scripts/test")

ex_where=() ex_command=() ex_output=() ex_shown=() ex_dir=()
plain=()
command_text="" output_text="" shown=0 where="" dir="" command_dir=""

flush() {
  if [ -n "$command_text" ]; then
    ex_where+=("$where")
    ex_command+=("$command_text")
    ex_output+=("$output_text")
    ex_shown+=("$shown")
    ex_dir+=("$command_dir")
  fi
  command_text="" output_text="" shown=0
}

continues() {
  [[ $1 =~ (\||\\|\&\&|\|\|)[[:space:]]*$ ]]
}

# example_line LINE WHERE readme|manpage: one line of a block.
example_line() {
  local line=$1
  if [ -n "$command_text" ] && [ "$shown" = 0 ] && continues "$command_text"; then
    command_text+=$'\n'$line
  elif [[ $line == '$ '* ]]; then
    flush
    command_text=${line#'$ '} where=$2 command_dir=$dir
  elif [ -n "$command_text" ]; then
    output_text+=$line$'\n'
    shown=1
  elif [ "$3" = readme ]; then
    line=${line%%#*}
    line=${line%"${line##*[![:space:]]}"}
    [ -z "$line" ] || plain+=("$line|$2")
  fi
}

read_readme() {
  local file=$1 line n=0 inside=0
  dir=$root
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    if [ "$inside" = 0 ]; then
      [[ $line =~ ^'```sh'[[:space:]]*$ ]] && inside=1
    elif [[ $line =~ ^'```'[[:space:]]*$ ]]; then
      flush
      inside=0
    else
      example_line "$line" "$file:$n" readme
    fi
  done <"$file"
  [ "$inside" = 0 ] || fail "$file: a \`\`\`sh block is not closed"
}

read_manpage() {
  local file=$1 line n=0 inside=0 rest
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    if [ "$inside" = 0 ]; then
      [ "$line" = .EX ] && inside=1
      continue
    fi
    if [ "$line" = .EE ]; then
      flush
      inside=0
      continue
    fi
    [[ $line != .* ]] || fail "$file:$n: a request inside .EX: $line"
    line=${line//\\(aq/\'}
    line=${line//\\(dq/\"}
    line=${line//\\(ga/\`}
    line=${line//\\-/-}
    line=${line//\\&/}
    rest=${line//\\e/}
    [[ $rest != *\\* ]] || fail "$file:$n: an escape this stage cannot read: $line"
    line=${line//\\e/\\}
    # Each manual page example runs in a folder of its own.
    if [[ $line == '$ '* ]]; then
      dir=$scratch/man.${#ex_command[@]}
    fi
    example_line "$line" "$file:$n" manpage
  done <"$file"
  [ "$inside" = 0 ] || fail "$file: an .EX block is not closed"
}

# pictures COMMAND: the files the command writes pictures into, one a line.
pictures() {
  local bare words word next="" to_stdout=0 named=() redirected=()
  # A quoted rule text names no file.
  # shellcheck disable=SC2001  # a pattern of bash's cannot say "up to the next '"
  bare=$(sed "s/'[^']*'/''/g" <<<"$1")
  read -ra words <<<"$(tr '\n|;&' '    ' <<<"$bare")"
  for word in "${words[@]}"; do
    case $next in
      option) [ "$word" = - ] && to_stdout=1 || named+=("$word") ;;
      redirect) redirected+=("$word") ;;
    esac
    if [ -n "$next" ]; then
      next=""
      continue
    fi
    case $word in
      --png | --svg | --pdf) next=option ;;
      --png=- | --svg=- | --pdf=-) to_stdout=1 ;;
      --png=* | --svg=* | --pdf=*) named+=("${word#*=}") ;;
      '>' | '>|') next=redirect ;;
      '>'?*) redirected+=("${word#>}") ;;
    esac
  done
  # A redirection holds a picture only when one goes to standard output.
  [ "$to_stdout" = 1 ] && named+=("${redirected[@]}")
  for word in "${named[@]}"; do
    [[ $word == /dev/* ]] || printf '%s\n' "$word"
  done
}

# is_picture FILE: a PNG, or by its name an SVG document or a PDF.
is_picture() {
  if [[ $1 == *.svg ]]; then
    xmllint --noout "$1" 2>/dev/null && grep -q '<svg' "$1"
  elif [[ $1 == *.pdf ]]; then
    [ "$(head -c 5 "$1")" = %PDF- ]
  else
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
  fi
}

run_example() {
  local i=$1 command=${ex_command[$1]} where=${ex_where[$1]} dir=${ex_dir[$1]}
  local out=$scratch/out.$1 files=() file kept=() status=0 j
  mkdir -p "$dir"
  mapfile -t files < <(pictures "$command")
  for j in "${!files[@]}"; do
    kept[j]=""
    if [ -e "$dir/${files[j]}" ]; then
      kept[j]=$scratch/kept.$i.$j
      cp -p "$dir/${files[j]}" "${kept[j]}"
    fi
  done
  sprout_log "$where: \$ ${command//$'\n'/ }"
  (cd "$dir" && PATH=$root/build/lsystem:$PATH timeout 120 bash -c "$command") \
    >"$out" 2>&1 </dev/null || status=$?
  local problem=""
  [ "$status" = 0 ] || problem="exit status $status"
  for j in "${!files[@]}"; do
    file=$dir/${files[j]}
    if [ -z "$problem" ]; then
      if [ ! -s "$file" ] || ! is_picture "$file"; then
        problem="wrote no picture to ${files[j]}"
      elif [ -n "${kept[j]}" ] && ! cmp -s "$file" "${kept[j]}"; then
        problem="${files[j]} differs from the one in the checkout"
      fi
    fi
    if [ -n "${kept[j]}" ]; then
      cmp -s "$file" "${kept[j]}" || cp -p "${kept[j]}" "$file"
    else
      rm -f "$file"
    fi
  done
  if [ -z "$problem" ] && { [ "${ex_shown[i]}" = 1 ] || [ "${#files[@]}" = 0 ]; }; then
    if ! printf '%s' "${ex_output[i]}" | cmp -s - "$out"; then
      printf '%s' "${ex_output[i]}" >"$scratch/expected.$i"
      diff -u --label shown --label printed "$scratch/expected.$i" "$out" |
        head -n 40 >&2 || true
      problem="prints other than it shows"
    fi
  fi
  if [ -n "$problem" ]; then
    printf -- '--- what it printed (first lines):\n' >&2
    head -c 2000 "$out" >&2
    fail "$where: $problem: ${command//$'\n'/ }"
  fi
}

# The live members of a process group, one id a line (a zombie is gone
# already, only not yet reaped).
group_members() {
  local stat rest state pgrp
  for stat in /proc/[0-9]*/stat; do
    rest=$(cat "$stat" 2>/dev/null) || continue
    rest=${rest##*) }
    read -r state _ pgrp _ <<<"$rest"
    if [ "$pgrp" = "$1" ] && [ "$state" != Z ]; then
      stat=${stat#/proc/}
      printf '%s\n' "${stat%/stat}"
    fi
  done
}

sprout_need "${SPROUT_BUILD_PACKAGES[@]}" "${SPROUT_DEMO_PACKAGES[@]}" \
  "${SPROUT_WEB_PACKAGES[@]}" libxml2-utils

# Read all the examples first: a document this stage cannot read fails
# before anything is built.
read_readme README.md
for page in lsystem/lsystem.1.in app/sprout.6.in; do
  read_manpage "$page"
done
[ "${#ex_command[@]}" -gt 0 ] || fail "found no examples to run"
ran_plain=" "
for entry in "${plain[@]}"; do
  line=${entry%|*}
  known=0
  for command in "${known_plain[@]}"; do
    [ "$line" = "$command" ] && known=1
  done
  if [ "$known" = 1 ]; then
    ran_plain+="$line "
  elif [[ $line == ./scripts/* ]]; then
    fail "${entry##*|}: the README shows '$line', which this stage does not run"
  else
    sprout_log "${entry##*|}: shown without \$, not run: $line"
  fi
done
for command in "./scripts/run" "./scripts/run --web"; do
  [[ $ran_plain == *" $command "* ]] ||
    fail "the README no longer shows '$command': update this stage"
done

sprout_log "\$ ./scripts/run (no display)"
touch "$scratch/before-demo"
status=0
env -u DISPLAY -u SDL_VIDEODRIVER ./scripts/run >"$scratch/demo.out" 2>&1 \
  </dev/null || status=$?
if [ "$status" != 0 ]; then
  tail -n 30 "$scratch/demo.out" >&2
  fail "./scripts/run with no display: exit status $status"
fi
[ build/demo.png -nt "$scratch/before-demo" ] ||
  fail "./scripts/run with no display wrote no build/demo.png"
grep -qF "the picture is $root/build/demo.png" "$scratch/demo.out" ||
  fail "./scripts/run with no display did not say where the picture is"
differ=$(compare -metric AE build/demo.png docs/demo.png null: 2>&1) || true
[ "$differ" = 0 ] ||
  fail "build/demo.png differs from the README's docs/demo.png: $differ"

for i in "${!ex_command[@]}"; do
  run_example "$i"
done

sprout_log "\$ ./scripts/run --web, then Ctrl-C"
# A terminal's shell starts each command in a process group of its own,
# and Ctrl-C sends SIGINT to that whole group.
set -m
./scripts/run --web >"$scratch/web.out" 2>"$scratch/web.err" </dev/null &
group=$!
set +m
url=""
for _ in $(seq 1 3000); do
  url=$(sed -n 's/^sprout: the page is at \(http:[^ ]*\) .*/\1/p' "$scratch/web.out")
  [ -n "$url" ] && break
  if ! kill -0 "$group" 2>/dev/null; then
    tail -n 30 "$scratch/web.out" "$scratch/web.err" >&2
    fail "./scripts/run --web ended before it printed the page's address"
  fi
  sleep 0.2
done
[ -n "$url" ] || fail "./scripts/run --web printed no address in 10 minutes"
[[ $url =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "the page is served at $url"
node tests/web/served_as_built.cjs "$url" build/web ||
  fail "the page is not served as built"
kill -INT -- "-$group"
for _ in $(seq 1 100); do
  kill -0 "$group" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$group" 2>/dev/null && fail "./scripts/run --web still runs 10 s after Ctrl-C"
status=0
wait "$group" || status=$?
[ "$status" = 130 ] || fail "./scripts/run --web ended with status $status after Ctrl-C, not 130"
left=$(group_members "$group")
[ -z "$left" ] || fail "processes left behind after Ctrl-C: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
group=""
if node -e 'fetch(process.argv[1]).then(() => process.exit(0),
                                         () => process.exit(1))' "$url"; then
  fail "the page is still served after Ctrl-C"
fi
grep -q "GET /sprout.wasm 200" "$scratch/web.err" ||
  fail "the server logged no request: $(head -c 500 "$scratch/web.err")"
sprout_log "README: ${#ex_command[@]} examples, the demo and the page as shown"
