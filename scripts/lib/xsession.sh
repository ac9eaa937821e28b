# shellcheck shell=bash
# Sessions of a real X program in a private Xvfb, driven by xdotool, with
# screenshots read back pixel by pixel. Sourced, not run; needs xvfb,
# xdotool, x11-utils and imagemagick.
#
# A session:
#   xs_start_display                 # own server; EXIT trap cleans up
#   xs_start_app env VAR=1 valgrind -q build/app/sprout
#   xs_find_window sprout            # sets XS_WINDOW
#   xs_wait_pixel 300 120 0,0,0 10   # the first drawing is on the screen
#   xs_move 366 279; xs_settle; xs_shot "$XS_DIR/a.png"
#   xs_key a; xs_wait_exit "$XS_APP_PID" 5 && echo "$XS_STATUS"
# Coordinates given to xs_move, and those of xs_shot's picture, are relative
# to the window once XS_WINDOW is known, so a window the server places away
# from (0, 0) needs no care. Colours are written R,G,B in decimal.
#
# sdl12-compat replaces its first window with another right after mapping it
# (to present through OpenGL), slowly under valgrind: wait for the first
# drawing with xs_wait_pixel, which follows the window, before anything else.
#
# Under Xvfb with no window manager the keyboard focus follows the pointer:
# the pointer must rest over the window for a key to reach it. The pointer
# starts away from the window (xs_start_display puts it at 900,700), since a
# window that maps under the pointer gets a motion event there at once.

XS_DIR=${XS_DIR:-}        # scratch folder: server log, program output, shots
XS_DISPLAY=""             # the server's display name, e.g. :42
XS_XVFB_PID=""
XS_APP_PID=""             # the program under test, as xs_start_app started it
XS_APP_OUT=""             # its standard output and error, as files
XS_APP_ERR=""
XS_WINDOW=""              # its window id, once xs_find_window found it
XS_CLASS=""               # the class xs_find_window looked for
XS_STATUS=""              # exit status that xs_wait_exit collected
XS_SETTLE=${XS_SETTLE:-0.4}  # seconds the program gets to redraw after input
XS_KEEP=${XS_KEEP:-0}     # 1: keep XS_DIR after the session
XS_LOG=${XS_LOG:-}        # a log of the run that xs_fail shows too (memcheck's)

# Prints a message to stderr and exits the sourcing script with status 1.
xs_fail() {
  printf 'FAIL: %s\n' "$*" >&2
  if [ -n "$XS_APP_ERR" ] && [ -s "$XS_APP_ERR" ]; then
    printf -- '--- stderr of the program (last lines):\n' >&2
    tail -n 20 "$XS_APP_ERR" >&2
  fi
  if [ -n "$XS_LOG" ] && [ -s "$XS_LOG" ]; then
    printf -- '--- %s:\n' "$XS_LOG" >&2
    cat "$XS_LOG" >&2
  fi
  [ -n "$XS_DIR" ] && XS_KEEP=1 && printf 'session files kept in %s\n' "$XS_DIR" >&2
  exit 1
}

# Prints the first display number at or after $1 that has neither a socket nor a lock file.
xs_free_display() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
    n=$((n + 1))
  done
  printf '%s\n' "$n"
}

# Starts Xvfb on a free display, waits until it answers, exports DISPLAY, parks the pointer.
xs_start_display() {
  if [ -z "$XS_DIR" ]; then
    XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/xsession.XXXXXX")
  fi
  mkdir -p "$XS_DIR"
  trap xs_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Parallel sessions start their search at different numbers; two that
  # still pick the same one are told apart by the lock file's pid below.
  local n=$((20 + $$ % 200)) lock
  for _ in 1 2 3 4 5; do
    n=$(xs_free_display "$n")
    # -noreset: otherwise the server resets whenever its last client leaves,
    # and refuses connections meanwhile; between two xdotool calls that
    # is often just when the program tries to connect.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$XS_DIR/xvfb.log" 2>&1 &
    XS_XVFB_PID=$!
    for _ in $(seq 1 100); do
      kill -0 "$XS_XVFB_PID" 2>/dev/null || break
      lock=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock" || true)
      # A server that has just started sometimes refuses the first
      # connection, so keep asking until it answers.
      if [ "$lock" = "$XS_XVFB_PID" ] &&
        xdpyinfo -display ":$n" >/dev/null 2>&1; then
        XS_DISPLAY=":$n"
        export DISPLAY="$XS_DISPLAY"
        xdotool mousemove 900 700
        return 0
      fi
      sleep 0.05
    done
    # Lost the number to another server, or it never answered.
    kill "$XS_XVFB_PID" 2>/dev/null || true
    wait "$XS_XVFB_PID" 2>/dev/null || true
    XS_XVFB_PID=""
    n=$((n + 1))
  done
  cat "$XS_DIR/xvfb.log" >&2
  xs_fail "could not start Xvfb (tried 5 displays, last :$((n - 1)))"
}

# Stops the program under test (TERM, then KILL after 2 s) if it still runs, and reaps it.
xs_stop_app() {
  [ -n "$XS_APP_PID" ] || return 0
  if kill -0 "$XS_APP_PID" 2>/dev/null; then
    kill "$XS_APP_PID" 2>/dev/null || true
    for _ in $(seq 1 40); do
      kill -0 "$XS_APP_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$XS_APP_PID" 2>/dev/null || true
  fi
  wait "$XS_APP_PID" 2>/dev/null || true
  XS_APP_PID=""
}

# Stops the program and the server, and removes XS_DIR unless XS_KEEP=1; the EXIT trap.
xs_cleanup() {
  xs_stop_app
  if [ -n "$XS_XVFB_PID" ]; then
    kill "$XS_XVFB_PID" 2>/dev/null || true
    wait "$XS_XVFB_PID" 2>/dev/null || true
    XS_XVFB_PID=""
  fi
  if [ "$XS_KEEP" != 1 ] && [ -n "$XS_DIR" ]; then
    rm -rf "$XS_DIR"
  fi
}

# Starts COMMAND... in the background on the session's display; sets XS_APP_PID.
xs_start_app() {
  XS_APP_OUT="$XS_DIR/app.out"
  XS_APP_ERR="$XS_DIR/app.err"
  XS_WINDOW=""
  XS_STATUS=""
  "$@" >"$XS_APP_OUT" 2>"$XS_APP_ERR" </dev/null &
  XS_APP_PID=$!
}

# Prints the id of the first visible window of class XS_CLASS; fails if there is none.
xs_visible_window() {
  local ids
  ids=$(xdotool search --onlyvisible --classname "^$XS_CLASS\$" 2>/dev/null) || return 1
  printf '%s\n' "${ids%%$'\n'*}"
}

# xs_find_window CLASS [TIMEOUT]: waits for the program's visible window of that class; sets XS_WINDOW.
xs_find_window() {
  local timeout=${2:-10} deadline id
  XS_CLASS=$1
  deadline=$((SECONDS + timeout))
  until id=$(xs_visible_window); do
    if [ -n "$XS_APP_PID" ] && ! kill -0 "$XS_APP_PID" 2>/dev/null; then
      xs_fail "the program ended before its window ($XS_CLASS) appeared"
    fi
    [ "$SECONDS" -lt "$deadline" ] || xs_fail "no window of class $XS_CLASS after $timeout s"
    sleep 0.1
  done
  XS_WINDOW=$id
}

# Prints the window's size as WIDTHxHEIGHT.
xs_window_size() {
  xwininfo -id "$XS_WINDOW" |
    awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'
}

# xs_move X Y: moves the pointer to (X, Y), relative to the window once it is known.
xs_move() {
  if [ -n "$XS_WINDOW" ]; then
    xdotool mousemove --window "$XS_WINDOW" "$1" "$2"
  else
    xdotool mousemove "$1" "$2"
  fi
}

# xs_key KEY...: types keys through XTEST; they reach the window under the pointer.
xs_key() {
  xdotool key "$@"
}

# Gives the program XS_SETTLE seconds to handle input and show a new frame.
xs_settle() {
  sleep "$XS_SETTLE"
}

# xs_shot FILE: saves the window (or the whole screen before one is known) as PNG.
xs_shot() {
  if [ -n "$XS_WINDOW" ]; then
    import -window "$XS_WINDOW" "png:$1"
  else
    import -window root "png:$1"
  fi
}

# xs_pixel FILE X Y: prints the colour of one pixel of a picture as R,G,B.
xs_pixel() {
  /usr/bin/convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- |
    sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p'
}

# xs_count FILE R,G,B [X Y W H]: prints how many pixels of the picture (or of the rectangle) have that colour.
xs_count() {
  local file=$1 colour=$2 crop=()
  [ "$#" -ge 6 ] && crop=(-crop "$5x$6+$3+$4" +repage)
  /usr/bin/convert "$file" "${crop[@]}" -depth 8 -format '%c' histogram:info:- |
    awk -v want="($colour)" '{ gsub(/ /, ""); split($0, f, ":") }
      index(f[2], want) == 1 { n += f[1] } END { print n + 0 }'
}

# xs_diff A B: prints the number of pixels in which two pictures of one size differ.
xs_diff() {
  local out
  out=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  printf '%s\n' "${out%% *}"
}

# xs_wait_pixel X Y R,G,B [TIMEOUT]: shoots the window, following it if replaced, until that pixel has that colour (last shot: $XS_DIR/wait.png).
xs_wait_pixel() {
  local deadline=$((SECONDS + ${4:-5})) id
  while :; do
    if id=$(xs_visible_window); then
      XS_WINDOW=$id
      xs_shot "$XS_DIR/wait.png" 2>/dev/null &&
        [ "$(xs_pixel "$XS_DIR/wait.png" "$1" "$2")" = "$3" ] && return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# xs_wait_exit PID TIMEOUT: waits for a child of this shell to end; sets XS_STATUS, returns 1 on timeout.
xs_wait_exit() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  local status=0
  wait "$pid" || status=$?
  # shellcheck disable=SC2034  # read by the caller
  XS_STATUS=$status
  [ "$pid" = "$XS_APP_PID" ] && XS_APP_PID=""
  return 0
}
