#!/usr/bin/env bash
# The browser build (preset "web", Debian's emscripten), whole, as
# ./scripts/run --web builds it, and the tests it holds (the grammar's, the
# turtle's and the walker's, on wasm32 under node). Then the page in headless
# Chromium (Debian's), driven through puppeteer-core from npm as
# tests/web/package-lock.json pins it, against the native frame functions on
# SDL's dummy driver (dummy_frames, from the debug build), after the page's
# fills against a plain one (under node); the workbench in the page against
# lsystem and the grammar (word_ops); then short runs of the frame-time page
# (squares, and a lines document's) and of the workbench's benchmark. The page's server comes first, against
# malformed and hostile requests. The page's screenshot is left in
# build/web-test/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

sprout_need "${SPROUT_WEB_PACKAGES[@]}" "${SPROUT_WEB_TEST_PACKAGES[@]}"

sprout_build web all frame_times frame_times_canvas line_times pixel_screen_test
ctest --preset web -j "$(sprout_jobs)"
sprout_build debug dummy_frames frame_times line_times workbench_times lsystem \
  word_ops

sprout_web_npm

node --test tests/web/serve_test.cjs
node build/emscripten/app/pixel_screen_test.js
node tests/web/page_test.cjs
node tests/web/workbench_test.cjs
node tests/web/bench.cjs --smoke --native build/debug/app/frame_times \
  --bench-dir build/emscripten/bench --page-dir build/web
node tests/web/lines_bench.cjs --smoke --native build/debug/app/line_times \
  --bench-dir build/emscripten/bench
node tests/web/workbench_bench.cjs --smoke --native build/debug/app/workbench_times \
  --lsystem build/debug/lsystem/lsystem --page-dir build/web
