#!/usr/bin/env bash
# Formatting (check only: it never rewrites a file) and clang-tidy over our
# C++ sources, using the debug build's compile_commands.json (the browser
# build's for the page's own sources); shellcheck over
# every shell script (settings in .shellcheckrc).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

# The page's units are tidied with the browser build's flags.
sprout_need "${SPROUT_WEB_PACKAGES[@]}"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
[ "${#sources[@]}" -gt 0 ] || sprout_die "no sources found"

sprout_log "clang-format check of ${#sources[@]} files"
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  sprout_die "files above are not formatted: run clang-format -i on them"
fi

[ -f build/debug/compile_commands.json ] ||
  sprout_die "build/debug/compile_commands.json is missing: run the unit stage first"
# The browser-only units (app/web/) are tidied with the browser build's
# flags: its compile_commands.json names em++, which clang-tidy cannot ask
# for its target and system headers, so a copy names clang++ with what
# `em++ --cflags` adds. The browser build is configured for that if it is
# not yet (nothing is compiled).
web_db=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$log" "$web_db"' EXIT
cmake --preset web >/dev/null
node -e '
  const fs = require("fs");
  const [from, to, flags] = process.argv.slice(1);
  const units = JSON.parse(fs.readFileSync(from, "utf8"))
      .filter((unit) => unit.file.includes("/app/web/"))
      .map((unit) => Object.assign(unit, {command:
          unit.command.replace(/^\S*em\+\+/, "clang++ " + flags)}));
  fs.writeFileSync(to, JSON.stringify(units, null, 1));
' build/emscripten/compile_commands.json "$web_db/compile_commands.json" \
  "$(em++ --cflags)"
# The translation units of the debug build, and the page's of the browser
# build: with their flags clang-tidy sees what the compiler sees. A unit
# built elsewhere (the package consumer, built against an installed tree) is
# named and left out.
units=()
web_units=()
for source in "${sources[@]}"; do
  [[ $source == *.cpp ]] || continue
  if grep -qF "\"file\": \"$PWD/$source\"" build/debug/compile_commands.json; then
    units+=("$source")
  elif grep -qF "\"file\": \"$PWD/$source\"" "$web_db/compile_commands.json"; then
    web_units+=("$source")
  else
    sprout_log "not in build/debug nor the page's build, so not tidied: $source"
  fi
done
sprout_log "clang-tidy over ${#units[@]} translation units, and ${#web_units[@]} of the page's"
# clang-tidy counts the warnings it hid in system headers on stderr; keep
# only its findings.
status=0
printf '%s\n' "${units[@]}" |
  xargs -P "$(sprout_jobs)" -n 4 clang-tidy -p build/debug --quiet \
    >"$log" 2>&1 || status=$?
printf '%s\n' "${web_units[@]}" |
  xargs -P "$(sprout_jobs)" -n 4 clang-tidy -p "$web_db" --quiet \
    >>"$log" 2>&1 || status=$?
grep -v -e 'warnings generated\.$' -e '^Suppressed [0-9]* warnings' \
  -e '^Use -header-filter' "$log" || true
[ "$status" -eq 0 ] || sprout_die "clang-tidy found problems (above)"

# Every tracked shell script: the *.sh files, sourced libraries included,
# and the commands without an extension that start with a shell's #!.
mapfile -t scripts < <(git ls-files | while IFS= read -r file; do
  case $file in
    *.sh) printf '%s\n' "$file" ;;
    *) head -n 1 -- "$file" 2>/dev/null | grep -qE '^#!.*[/ ](ba|da)?sh$' &&
      printf '%s\n' "$file" ;;
  esac
done)
[ "${#scripts[@]}" -gt 0 ] || sprout_die "no shell scripts found"
sprout_log "shellcheck over ${#scripts[@]} shell scripts"
shellcheck "${scripts[@]}" ||
  sprout_die "shellcheck found problems (above)"
