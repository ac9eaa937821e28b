#!/usr/bin/env bash
# Debug build with warnings as errors: unit tests, in-process SDL frames,
# end-to-end sessions under Xvfb, fuzz corpus replays, benchmark smoke runs
# and the installed package's consumer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

sprout_build debug
ctest --preset debug -j "$(sprout_jobs)"
