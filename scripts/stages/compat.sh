#!/usr/bin/env bash
# The SDL tests again on sdl12-compat, the SDL 1.2 API over SDL2: Debian's
# library package is unpacked under build/ and put in front of the classic
# library with LD_LIBRARY_PATH, so the system's packages stay as they are
# (the two conflict). Runs after the unit stage, on its debug build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

package=libsdl1.2-compat
dir=$PWD/build/sdl12-compat

# The library itself; the package lists it under .../sdl12-compat/.
find_lib() {
  find "$dir/root" -name 'libSDL-1.2.so.0' -print -quit 2>/dev/null || true
}

lib=$(find_lib)
if [ -z "$lib" ]; then
  sprout_log "fetching $package into $dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  download=(apt-get download -q "$package")
  # As root, apt would hand the download to its _apt user, who cannot
  # write into our build folder.
  [ "$(id -u)" -eq 0 ] && download=(apt-get -o APT::Sandbox::User=root download -q "$package")
  if ! (cd "$dir" && "${download[@]}"); then
    sprout_log "no $package in the package lists: updating them"
    sprout_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    (cd "$dir" && "${download[@]}")
  fi
  dpkg -x "$dir"/"$package"_*.deb "$dir/root"
  lib=$(find_lib)
  [ -n "$lib" ] || sprout_die "$package holds no libSDL-1.2.so.0"
fi
lib_dir=$(dirname "$lib")
sprout_log "sdl12-compat: $(basename "$(readlink -f "$lib")") in $lib_dir"
# Its one dependency, SDL2, installs beside the classic library without conflict.
sprout_need libsdl2-2.0-0

[ -d build/debug ] || sprout_die "build/debug is missing: run the unit stage first"
mapfile -t sdl_tests < <(
  for test in build/debug/*/*_test; do
    [ -x "$test" ] && ldd "$test" | grep -q 'libSDL-1\.2\.so' && echo "$test"
  done
)
[ "${#sdl_tests[@]}" -gt 0 ] || sprout_die "no test in build/debug links SDL 1.2"

trace=$(mktemp -d)
trap 'rm -rf "$trace"' EXIT
for test in "${sdl_tests[@]}"; do
  sprout_log "$test on sdl12-compat"
  rm -f "$trace"/ld.*
  # The loader's own record shows which SDL the test really ran on.
  LD_LIBRARY_PATH=$lib_dir SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    LD_DEBUG=libs LD_DEBUG_OUTPUT="$trace/ld" "$test" --gtest_brief=1
  grep -qF "calling init: $lib_dir/libSDL-1.2.so.0" "$trace"/ld.* ||
    sprout_die "$test did not load $lib_dir/libSDL-1.2.so.0"
done

# The real window on sdl12-compat: the same pixels as on classic SDL, and no
# release or close request lost behind a burst or in a flood. The scripts
# check /proc/PID/maps for the library.
x11=build/debug/tests/x11
for session in window drag "burst release $x11/wm_delete" \
  "flood close $x11/wm_delete $x11/pointer_flood" \
  "workbench $PWD/examples build/debug/lsystem/lsystem"; do
  sprout_log "end-to-end session '$session' on sdl12-compat"
  read -r -a args <<<"$session"
  E2E_REQUIRE_LIB=$lib_dir/libSDL-1.2.so \
    "tests/e2e/${args[0]}.sh" "${args[@]:1}" \
    env LD_LIBRARY_PATH="$lib_dir" build/debug/app/sprout
done
sprout_log "sdl12-compat: all passed"
