#!/usr/bin/env bash
# A manual page renders without a warning from man and groff, in 80 columns
# at most; given its program, the page's OPTIONS list exactly the options
# that `PROGRAM --help` lists.
# Usage: check.sh PAGE [PROGRAM]
#
# Options are read from the help's option lines ("  --name ARG  text", the
# name in the first column) and from the page's OPTIONS section, where each
# option is one .TP entry whose tag line names it first.
set -euo pipefail

page=${1:?usage: check.sh PAGE [PROGRAM]}
program=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$page")

fail() {
  printf 'FAIL: %s: %s\n' "$name" "$*" >&2
  exit 1
}

status=0
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/out" 2>"$work/err" ||
  status=$?
if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
  cat "$work/err" >&2
  fail "man --warnings -l: status $status, and the warnings above"
fi
[ -s "$work/out" ] || fail "renders empty"
width=$(LC_ALL=C.UTF-8 wc -L <"$work/out")
[ "$width" -le 80 ] || fail "renders $width columns wide, more than 80"

if [ -z "$program" ]; then
  printf '%s: renders clean\n' "$name"
  exit 0
fi

# Options named by a piece of text: --long and -s forms.
option_names() {
  grep -oE '(^|[ ,"])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[ ,"]//' | sort -u
}

help=$("$program" --help) || fail "$program --help failed"
printf '%s\n' "$help" | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
  option_names >"$work/help"
# The tag line after each .TP of the OPTIONS section, with roff's \- as -.
sed -n '/^\.SH OPTIONS/,/^\.SH/p' "$page" |
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' | sed 's/\\-/-/g' |
  option_names >"$work/page"

[ -s "$work/help" ] || fail "found no options in $program --help"
only_help=$(comm -23 "$work/help" "$work/page" | tr '\n' ' ')
only_page=$(comm -13 "$work/help" "$work/page" | tr '\n' ' ')
if [ -n "$only_help" ]; then
  fail "--help lists ${only_help}but the page does not: add a .TP entry" \
    "for each to the OPTIONS section of the page's source"
fi
if [ -n "$only_page" ]; then
  fail "the page lists ${only_page}but --help does not: add them to the" \
    "help text, or remove them from the page"
fi
printf '%s: renders clean; lists the same %s options as --help\n' "$name" \
  "$(wc -l <"$work/help")"
