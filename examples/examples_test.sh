#!/usr/bin/env bash
# Every example draws in both formats, and the picture under docs/ is what
# its recorded command makes today: each example carries its drawing in its
# settings lines (a turtle: line at least), so its "lsystem ..." line (in a
# text of the rule language, a comment "# lsystem ...") is the plain
# command, with none of the drawing options; that line runs
# as written, with the built command, in a scratch copy of the layout it
# names (examples/ and an empty docs/examples/), and its PNG must match the
# committed one pixel for pixel. scripts/examples redraws them.
# Usage: examples_test.sh PATH_TO_LSYSTEM
set -u

bin=${1:?usage: examples_test.sh PATH_TO_LSYSTEM}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs/examples"
ln -s "$repo/examples" "$work/examples"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

count=0
for example in "$repo"/examples/*.txt; do
  name=$(basename "$example" .txt)
  count=$((count + 1))
  line=$(grep -m 1 -E '^(# )?lsystem ' "$example" | sed 's/^# //') || {
    fail "$name: no 'lsystem ...' line"
    continue
  }
  read -ra words <<<"$line"
  grep -q '^turtle: ' "$example" || fail "$name: no turtle: setting"
  for word in "${words[@]}"; do
    case ${word%%=*} in
      --turtle | --angle | --step | --heading | --width | --stroke | \
        --background | --thinning | --draw | --move)
        fail "$name: the command gives $word: a setting of the file's" ;;
    esac
  done
  [[ " ${words[*]} " == *" --png docs/examples/$name.png "* &&
    ${words[-1]} == "examples/$name.txt" ]] ||
    fail "$name: the command does not draw docs/examples/$name.png from examples/$name.txt"
  (cd "$work" && "$bin" "${words[@]:1}" --svg "$work/$name.svg" \
    >/dev/null 2>"$work/$name.err") || {
    fail "$name: $line: $(cat "$work/$name.err")"
    continue
  }
  [[ ! -s $work/$name.err ]] || fail "$name: stderr $(cat "$work/$name.err")"
  differ=$(compare -metric AE "$work/docs/examples/$name.png" \
    "$repo/docs/examples/$name.png" null: 2>&1)
  [[ $differ == 0 ]] ||
    fail "$name: docs/examples/$name.png is not what '$line' draws ($differ pixels differ): run scripts/examples"
  xmllint --noout "$work/$name.svg" || fail "$name: the SVG is not well-formed"
done
((count >= 3)) || fail "only $count examples"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all $count examples draw as docs/examples shows"
