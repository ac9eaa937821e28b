#!/usr/bin/env bash
# Installs a configured and built sprout tree into a temporary prefix, checks
# the layout there, then builds and runs the consumers of both libraries
# against that prefix alone: as a CMake project (find_package, with no
# components and with both), and with plain c++ and pkg-config; and the
# examples of the API page, docs/api.md, each of which must print what the
# page shows. The version file must also refuse 0.1, whose API was global,
# and the package a component it does not have.
# Usage: tests/consumer/run.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tests/consumer/run.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "consumer: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The layout; with the API reference when the build made one.
expected=(bin/lsystem bin/sprout include/sprout/grammar/LSystem.h
  include/sprout/modules/Derivation.h include/sprout/modules/Expression.h
  include/sprout/modules/Modules.h lib/libsprout_grammar.a
  lib/libsprout_modules.a lib/cmake/sprout/sproutConfig.cmake
  lib/cmake/sprout/sproutConfigVersion.cmake lib/pkgconfig/sprout-grammar.pc
  lib/pkgconfig/sprout-modules.pc
  share/man/man1/lsystem.1.gz share/man/man6/sprout.6.gz
  share/doc/sprout/copyright share/doc/sprout/changelog.gz)
if grep -q '^SPROUT_BUILD_DOCS:BOOL=ON$' "$build/CMakeCache.txt"; then
  expected+=(share/doc/sprout/html/index.html)
fi
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
extra=$(find "$prefix/include" -mindepth 1 -maxdepth 1 ! -name sprout -printf '%f ')
[ -z "$extra" ] || fail "include/ holds more than sprout/: $extra"
# The rule language's headers name their siblings, found beside them, not
# "modules/...", which -I<prefix>/include does not find.
rooted=$(grep -l '#include "modules/' "$prefix"/include/sprout/modules/*.h || true)
[ -z "$rooted" ] || fail "installed headers include \"modules/...\": $rooted"

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
# consumer, consumer_modules: the programs; run_cmake NAME ARGS...: the
# consumer project configured into $work/NAME with ARGS, its output in
# $work/NAME.log.
run_cmake() {
  local name=$1
  shift
  cmake -S "$here" -B "$work/$name" "${generator[@]}" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release "$@" \
    >"$work/$name.log" 2>&1
}
for components in "" "grammar;modules"; do
  run_cmake build "-DSPROUT_COMPONENTS=$components" ||
    fail "find_package(sprout 0.2 ${components:+COMPONENTS $components}) failed: $(cat "$work/build.log")"
  cmake --build "$work/build" >/dev/null
  "$work/build/consumer"
  "$work/build/consumer_modules"
  echo "consumer: the CMake package works${components:+ with COMPONENTS $components}"
done

version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/sprout-grammar.pc")
if run_cmake old -DSPROUT_WANTED=0.1; then
  fail "find_package(sprout 0.1) accepted version $version"
fi
grep -qF "sproutConfig.cmake, version: $version" "$work/old.log" ||
  fail "find_package(sprout 0.1) failed for another reason: $(cat "$work/old.log")"
echo "consumer: the version file refuses 0.1 (installed: $version)"

if run_cmake unknown "-DSPROUT_COMPONENTS=modules;leaves"; then
  fail "find_package(sprout COMPONENTS modules leaves) found a component leaves"
fi
grep -qF 'sprout has no component leaves; its components are grammar and modules' "$work/unknown.log" ||
  fail "find_package(sprout COMPONENTS leaves) failed for another reason: $(cat "$work/unknown.log")"
echo "consumer: the package has no component leaves, and says so"

# Only the installed tree, none of the system's modules.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
build_pc() {
  local flags
  read -r -a flags <<<"$(pkg-config --cflags --libs "$1")"
  c++ -std=c++17 -o "$3" "$2" "${flags[@]}"
}
build_pc sprout-grammar "$here/main.cpp" "$work/consumer-pc"
"$work/consumer-pc"
build_pc sprout-modules "$here/modules.cpp" "$work/consumer_modules-pc"
"$work/consumer_modules-pc"
echo "consumer: the pkg-config modules work"

# Each ```cpp block of the API page is a program; the first ```text block
# after it, before the next program, is what it prints.
page=$here/../../docs/api.md
awk -v dir="$work" '
  /^```cpp[[:space:]]*$/ { n++; file = dir "/example" n ".cpp"; inside = 1; next }
  /^```text[[:space:]]*$/ && n && !shown[n] {
    file = dir "/example" n ".out"; shown[n] = 1; inside = 1; next }
  /^```/ { inside = 0; next }
  inside { print > file }
' "$page"
examples=("$work"/example*.cpp)
[ -f "${examples[0]}" ] || fail "$page shows no C++ example"
for example in "${examples[@]}"; do
  name=$(basename "$example" .cpp)
  # Both modules: an example does not say which library it uses.
  read -r -a flags <<<"$(pkg-config --cflags --libs sprout-grammar sprout-modules)"
  c++ -std=c++17 -Wall -Wextra -Werror -o "$work/$name" "$example" "${flags[@]}" ||
    fail "the API page's example $name does not compile"
  "$work/$name" >"$work/$name.printed" || fail "the API page's example $name failed"
  if [ -f "$work/$name.out" ]; then
    diff -u "$work/$name.out" "$work/$name.printed" ||
      fail "the API page's example $name prints other than the page shows"
  fi
done
echo "consumer: the API page's ${#examples[@]} examples print what it shows"
