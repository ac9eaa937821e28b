#!/usr/bin/env bash
# The Debian package (scripts/package builds it): its name, fields and
# files; its files unpacked into a temporary root with dpkg -x and both
# programs run from there, lsystem on a rule text (printed and drawn) and
# sprout in Xvfb through the window end-to-end test; its manual pages
# rendered; and lintian, which must report no error and no warning beyond
# those below. Then the build as a user or a packager types it, with no
# preset: Release, CTest's BUILD_TESTING off, warnings not errors; built
# and installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

sprout_need "${SPROUT_PACKAGE_PACKAGES[@]}" "${SPROUT_DEMO_PACKAGES[@]}" lintian man-db \
  make

# lintian's warnings that stay, with the reason.
#   package-section-games-but-has-usr-bin: sprout is a game and goes to
#     /usr/games; lsystem is a text tool that scripts call and goes to
#     /usr/bin.
allowed_warnings=(package-section-games-but-has-usr-bin)

deb=$(scripts/package | tail -n 1)
field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
expected_name=sprout_${version}_$(dpkg --print-architecture).deb
[ "$(basename "$deb")" = "$expected_name" ] ||
  sprout_die "the package is $(basename "$deb"), not $expected_name"
sprout_log "$expected_name: Depends: $(field Depends)"

# The dependencies come from the programs' libraries.
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
for dependency in libc6 libstdc++6 libsdl1.2debian libpng16-16 libcairo2 \
  libgmp10; do
  grep -qxF "$dependency" <<<"$depends" ||
    sprout_die "Depends does not name $dependency: $(field Depends)"
done

# Exactly the programs' files: no header, library or CMake file.
mapfile -t files < <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' |
  sed 's|^\./||' | sort)
expected=(usr/bin/lsystem usr/games/sprout usr/share/doc/sprout/changelog.gz
  usr/share/doc/sprout/copyright usr/share/man/man1/lsystem.1.gz
  usr/share/man/man6/sprout.6.gz)
[ "${files[*]}" = "${expected[*]}" ] ||
  sprout_die "the package holds: ${files[*]}; expected: ${expected[*]}"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

# The changelog's newest entry is the package's version.
entry=$(zcat "$root/usr/share/doc/sprout/changelog.gz" | sed -n 1p)
[[ $entry == "sprout ($version) "* ]] ||
  sprout_die "packaging/changelog starts with '$entry': add an entry for $version"

sprout_log "lsystem from the package"
[ "$("$root/usr/bin/lsystem" --version)" = "lsystem (sprout) $version" ] ||
  sprout_die "lsystem --version does not print version $version"
word=$(printf '%s\n' '{a:a[+a]a;}{+:-;-:+;}a[-a]a' | "$root/usr/bin/lsystem" -)
[ "$word" = 'a[+a]a[-a[+a]a]a[+a]a' ] ||
  sprout_die "lsystem from the package printed '$word'"
# Its pictures, through the libpng the package depends on.
printf '%s\n' '{a:a[+a]a;}a' |
  "$root/usr/bin/lsystem" --steps 3 --fit --png "$root/picture.png" - >/dev/null
[ "$(head -c 8 "$root/picture.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  sprout_die "lsystem from the package drew no PNG"
# And lines, through the Cairo it depends on.
printf '%s\n' '{F:F+F--F+F;}F' |
  "$root/usr/bin/lsystem" --turtle lines --angle 60 --steps 3 --fit \
    --pdf "$root/lines.pdf" - >/dev/null
[ "$(head -c 5 "$root/lines.pdf")" = %PDF- ] ||
  sprout_die "lsystem from the package drew no PDF"
sprout_log "sprout from the package, in Xvfb"
tests/e2e/window.sh "$root/usr/games/sprout"

for page in "$root"/usr/share/man/man*/*.gz; do
  tests/man/check.sh "$page"
done

sprout_log "lintian $(basename "$deb")"
# As root lintian says so on stderr; its findings go to stdout.
status=0
lintian --fail-on error "$deb" >"$root/lintian.txt" 2>"$root/lintian.err" ||
  status=$?
cat "$root/lintian.txt"
if [ "$status" -ne 0 ]; then
  grep -v 'running with root privileges' "$root/lintian.err" >&2 || true
  sprout_die "lintian reports errors (above), or could not run"
fi
while read -r severity _ tag _; do
  [ "$severity" = W: ] || continue
  printf '%s\n' "${allowed_warnings[@]}" | grep -qxF "$tag" ||
    sprout_die "lintian warns of $tag: fix it, or list it in $0 with the reason"
done <"$root/lintian.txt"
sprout_log "package: $(basename "$deb") installs, runs and passes lintian"

# Its own folder: the presets own build/ and the folders in it they name.
plain=build/plain
plain_started=$SECONDS
sprout_log "plain build: cmake -S . -B $plain -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF"
# CMAKE_GENERATOR unset: the generator a plain cmake picks (Makefiles).
env -u CMAKE_GENERATOR cmake -S . -B "$plain" --fresh -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >"$root/plain-configure.log" ||
  sprout_die "the plain configure failed: $(tail -n 20 "$root/plain-configure.log")"
cmake --build "$plain" -j "$(sprout_jobs)" >"$root/plain-build.log" 2>&1 ||
  sprout_die "the plain build failed: $(tail -n 40 "$root/plain-build.log")"
grep -qxF 'SPROUT_BUILD_TESTS:BOOL=OFF' "$plain/CMakeCache.txt" ||
  sprout_die "BUILD_TESTING=OFF did not turn SPROUT_BUILD_TESTS off"
! grep -qF -- -Werror "$plain/compile_commands.json" ||
  sprout_die "the plain build compiles with -Werror"
built_tests=$(find "$plain" -type f \( -name '*_test' -o -name '*_fuzz' \) -printf '%P ')
[ -z "$built_tests" ] || sprout_die "the plain build built tests: $built_tests"
DESTDIR=$root/plain cmake --install "$plain" >/dev/null
[ "$("$root/plain/usr/local/bin/lsystem" --version)" = "lsystem (sprout) $version" ] ||
  sprout_die "lsystem installed by the plain build does not print version $version"
[ -x "$root/plain/usr/local/bin/sprout" ] ||
  sprout_die "the plain build installed no sprout"
# And the grammar's CMake and pkg-config packages from it, for a consumer.
tests/consumer/run.sh "$plain" >/dev/null
sprout_log "plain build: built without tests or -Werror and installed in $((SECONDS - plain_started)) s"
