#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer:
# unit tests, in-process SDL frames, the long session, fuzz corpus replays and
# the end-to-end sessions, which run the sanitized sprout in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

# The sanitizer options live in the asan-ubsan test preset, so that
# `ctest --preset asan-ubsan` by hand runs exactly this: any report ends the
# process with a failure status, leaks at exit count as reports, and only
# leaks inside system libraries are suppressed (tests/suppressions/lsan.supp;
# the list of suppressions used is not printed, since the end-to-end tests
# read stderr).
sprout_build asan-ubsan
ctest --preset asan-ubsan -j "$(sprout_jobs)"
