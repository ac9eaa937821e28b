#!/usr/bin/env bash
# The window, the idle seed figure pixel for pixel, a hovered square in red.
# Usage: window.sh COMMAND... (the program, possibly behind a wrapper such as
# `env LD_LIBRARY_PATH=...`). With E2E_REQUIRE_LIB=PATH the program must
# have PATH mapped, so a run on another SDL proves which one it ran on.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

e2e_start "$@"

# The pointer is away from the window: only black squares on brown.
e2e_figure "$XS_DIR/idle-want.png"
xs_settle
xs_shot "$XS_DIR/idle.png"
e2e_expect_same "$XS_DIR/idle.png" "$XS_DIR/idle-want.png" "idle figure"

xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 || xs_fail "hovered square is not red"
xs_settle
xs_shot "$XS_DIR/hover.png"
e2e_figure "$XS_DIR/hover-want.png" "$LONE"
e2e_expect_same "$XS_DIR/hover.png" "$XS_DIR/hover-want.png" "hovered figure"

sprout_session_quit 5
