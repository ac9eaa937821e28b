# shellcheck shell=bash disable=SC2034  # its variables are read by the sourcing scripts
# Shared by the scripts in scripts/ (and the tests' scripts, which may use
# it; it uses nothing of theirs): package installation and small helpers.
# Sourced, not run.

# The packages each entry point needs; sprout_need installs the missing ones.
SPROUT_BUILD_PACKAGES=(cmake ninja-build g++ libsdl1.2-dev libpng-dev
  libcairo2-dev pkg-config libgmp-dev)
SPROUT_TEST_PACKAGES=(libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils imagemagick libx11-dev valgrind time
  clang libclang-rt-14-dev clang-format clang-tidy shellcheck
  libsdl2-2.0-0 doxygen man-db pkg-config lintian dpkg-dev file
  libxml2-utils poppler-utils)
SPROUT_DEMO_PACKAGES=(xvfb xdotool x11-utils imagemagick)
# scripts/package: dpkg-shlibdeps computes the dependencies, file finds the
# programs for it.
SPROUT_PACKAGE_PACKAGES=(dpkg-dev file)
# The page (./scripts/run --web): the browser build, the sources of the
# GoogleTest it builds its tests with, and a server for the page.
SPROUT_WEB_PACKAGES=(cmake ninja-build emscripten googletest nodejs)
# The web stage, beside those: the browser it tests the page in. npm, for
# the test's one npm package, comes with Debian's package "npm" or with a
# nodejs from elsewhere: see sprout_need_npm.
SPROUT_WEB_TEST_PACKAGES=(chromium)

sprout_log() { printf '==> %s\n' "$*" >&2; }

sprout_die() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

# Runs a command as root: directly when we are root, through sudo otherwise.
sprout_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    sprout_die "need root to install packages, and sudo is not available: $*"
  fi
}

# How long an install waits for another apt-get or dpkg (./scripts/run and
# ./scripts/test started together, an unattended upgrade) to let go of the
# package manager's lock, in seconds.
SPROUT_APT_LOCK_WAIT=${SPROUT_APT_LOCK_WAIT:-600}

# sprout_apt LOG ARGUMENT...: apt-get ARGUMENT... as root, its output added
# to LOG, waiting for the package manager's lock and saying so while it
# waits. apt-get waits for dpkg's lock itself (DPkg::Lock::Timeout), but
# "update" gives up at once on the package lists' lock: it is tried again.
sprout_apt() {
  local log=$1 attempt said='' deadline=$((SECONDS + SPROUT_APT_LOCK_WAIT))
  shift
  attempt=$(mktemp)
  while :; do
    : >"$attempt"
    sprout_as_root env DEBIAN_FRONTEND=noninteractive apt-get \
      -o DPkg::Lock::Timeout="$SPROUT_APT_LOCK_WAIT" "$@" >"$attempt" 2>&1 &
    local pid=$! status=0
    while jobs -rp | grep -qx "$pid"; do
      if [ -z "$said" ] && grep -q 'Waiting for cache lock' "$attempt"; then
        sprout_apt_waiting "$attempt"
        said=1
      fi
      sleep 0.5
    done
    wait "$pid" || status=$?
    cat "$attempt" >>"$log"
    if [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$attempt" &&
      [ "$SECONDS" -lt "$deadline" ]; then
      if [ -z "$said" ]; then
        sprout_apt_waiting "$attempt"
        said=1
      fi
      sleep 2
      continue
    fi
    rm -f "$attempt"
    return "$status"
  done
}

# The line that says who holds the lock, from apt-get's output in FILE.
sprout_apt_waiting() {
  local holder
  holder=$(grep -o 'held by process [0-9]* ([^)]*)' "$1" | tail -n 1)
  sprout_log "waiting for the package manager's lock${holder:+ (${holder})}," \
    "up to ${SPROUT_APT_LOCK_WAIT} s"
}

# sprout_need PACKAGE...: installs, with apt-get, whichever of the Debian
# packages are not installed yet. Does nothing (and needs no root) when all are.
sprout_need() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null |
      grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  sprout_log "installing missing packages: ${missing[*]}"
  # apt's progress goes to a log, shown only when it fails.
  local log
  log=$(mktemp)
  if ! { sprout_apt "$log" update -q &&
    sprout_apt "$log" install -y -q --no-install-recommends "${missing[@]}"; }; then
    cat "$log" >&2
    rm -f "$log"
    sprout_die "could not install: ${missing[*]}"
  fi
  rm -f "$log"
}

# sprout_need_npm: installs Debian's npm unless an npm is on PATH already.
# A nodejs from outside Debian brings its own npm and conflicts with
# Debian's package, so asking apt for it there would remove that nodejs.
sprout_need_npm() {
  command -v npm >/dev/null 2>&1 || sprout_need npm
}

# sprout_web_npm: installs the npm packages of the page's tests and
# benchmark (puppeteer-core, as tests/web/package-lock.json pins it) into
# build/npm, again only when the lock file changed. They download no
# browser: the tests name Debian's. tests/web/browser.cjs finds them there.
sprout_web_npm() {
  local dir=build/npm
  if cmp -s tests/web/package-lock.json "$dir/package-lock.json" &&
    [ -d "$dir/node_modules/puppeteer-core" ]; then
    return 0
  fi
  sprout_need_npm
  sprout_log "installing the page tests' npm packages into $dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp tests/web/package.json tests/web/package-lock.json "$dir/"
  (cd "$dir" &&
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund \
      --loglevel=error)
}

# Number of parallel jobs for builds and ctest.
sprout_jobs() { nproc 2>/dev/null || echo 2; }

# sprout_build PRESET [TARGET...]: configures the preset's build folder
# (quietly) and builds the targets named, or all of them.
sprout_build() {
  local preset=$1 targets=()
  shift
  [ "$#" -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(sprout_jobs)" "${targets[@]}"
}
