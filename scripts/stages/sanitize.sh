#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$(sprout_jobs)"
ctest --preset asan-ubsan -j "$(sprout_jobs)"
