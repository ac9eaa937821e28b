#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer:
# unit tests, in-process SDL frames, the long session, fuzz corpus replays and
# the end-to-end sessions, which run the sanitized sprout in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

suppressions="$PWD/tests/suppressions"
# Any report ends the process with a failure status; a report of memory left
# allocated at exit counts as one (LSan runs at exit by default on Linux, this
# says so). Only leaks inside system libraries are suppressed, and the list of
# suppressions used is not printed: the end-to-end tests read stderr.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"

cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$(sprout_jobs)"
ctest --preset asan-ubsan -j "$(sprout_jobs)"
