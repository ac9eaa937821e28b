#!/usr/bin/env bash
# A run writes nothing, on standard output or error, on a machine with no
# sound device and no SDL_AUDIODRIVER chosen (the program plays no sound,
# yet SDL starts its audio with the rest): from the start to a key press.
# An empty ALSA configuration stands for the missing device, whatever this
# machine has, and PulseAudio is pointed at no server.
# Usage: quiet.sh COMMAND...
set -euo pipefail
source "$(dirname "$0")/lib.sh"

e2e_start env -u SDL_AUDIODRIVER ALSA_CONFIG_PATH=/dev/null \
  PULSE_SERVER=unix:/nonexistent "$@"
xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 || xs_fail "hovered square is not red"
sprout_session_quit 5
[ ! -s "$XS_APP_ERR" ] || xs_fail "wrote to standard error"
[ ! -s "$XS_APP_OUT" ] ||
  xs_fail "wrote to standard output: $(head -c 200 "$XS_APP_OUT")"
