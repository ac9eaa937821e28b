#!/usr/bin/env bash
# sprout_need waits for another apt-get or dpkg to let go of the package
# manager's lock, and says so, instead of failing on it; past its wait it
# fails with apt-get's reason. apt-get, dpkg-query and id are stand-ins
# here: "update" finds the package lists locked twice, "install" waits for
# dpkg's lock as apt-get does when given DPkg::Lock::Timeout.
# Usage: apt_lock.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_DIR/calls"
held='It is held by process 4242 (apt-get)'
case " $* " in
*" update "*)
  count=$(wc -l <"$STUB_DIR/calls")
  if [ "${STUB_LOCKED_FOREVER:-}" ] || [ "$count" -le 2 ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. $held"
    exit 100
  fi
  ;;
*" install "*)
  [[ " $* " == *" -o DPkg::Lock::Timeout="* ]] || exit 100
  echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. $held"
  sleep 1
  ;;
esac
STUB
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*

need() {
  STUB_DIR=$work PATH="$work/bin:$PATH" bash -c \
    'source "$1/scripts/lib/common.sh" && sprout_need some-package' _ "$root"
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need 2>"$work/err" || fail "sprout_need failed: $(cat "$work/err")"
waiting="==> waiting for the package manager's lock (held by process 4242 (apt-get)), up to 600 s"
[ "$(grep -cxF "$waiting" "$work/err")" -eq 2 ] ||
  fail "not said once for each lock: $(cat "$work/err")"
[ "$(grep -c ' update ' "$work/calls")" -eq 3 ] || fail "update not tried again"
grep -q 'install -y -q --no-install-recommends some-package' "$work/calls" ||
  fail "nothing installed: $(cat "$work/calls")"

rm "$work/calls"
if STUB_LOCKED_FOREVER=1 SPROUT_APT_LOCK_WAIT=2 need 2>"$work/err"; then
  fail "a lock that stays held did not fail"
fi
grep -q '^error: could not install: some-package$' "$work/err" ||
  fail "no error: $(cat "$work/err")"
grep -q 'Could not get lock /var/lib/apt/lists/lock' "$work/err" ||
  fail "apt-get's reason not shown: $(cat "$work/err")"
echo ok
