# Helpers for driving the real window on a virtual display; sourced by
# scripts/run-app, scripts/screenshot and scripts/desktop-smoke.
# Every wait below is a guard against hanging, not a measure of speed.

APP_TITLE="Codex 安装与配置助手"
XVFB_SERVER_ARGS="-screen 0 1280x900x24"
SCREENSHOT_DIR="build/screenshots"

# Xvfb has no GPU: software GL and no compositing keep WebKit drawing.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
# No accessibility bus on a bare X server; without this GTK warns about it.
export NO_AT_BRIDGE=1

# Re-runs the calling script under xvfb-run unless it already has a display
# of its own making. Usage: ensure_virtual_display "$0" "$@"
ensure_virtual_display() {
  if [ -z "${CXA_VIRTUAL_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "$XVFB_SERVER_ARGS" env CXA_VIRTUAL_DISPLAY=1 bash "$@"
  fi
}

# A throw-away home: HOME and the XDG folders in a temporary folder, removed
# on exit, so a run reads and writes nothing of the user's.
use_temporary_home() {
  TEMP_ROOT="$(mktemp -d -t cxa-desktop.XXXXXX)"
  export HOME="$TEMP_ROOT/home"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$TEMP_ROOT/runtime"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# The page's first refresh checks the real services. The app runs in a
# network namespace of its own with no interface up (as root, where unshare
# works), so those requests fail on this machine; otherwise through a proxy
# that refuses at once (which the configuration page then reports as set).
APP_LAUNCHER=()
keep_off_the_network() {
  if unshare -n true 2>/dev/null; then
    APP_LAUNCHER=(unshare -n)
  else
    echo "note: cannot unshare the network; keeping the app off it with a refusing proxy" >&2
    local dead="http://127.0.0.1:9"
    export http_proxy="$dead" https_proxy="$dead" all_proxy="$dead"
    export HTTP_PROXY="$dead" HTTPS_PROXY="$dead" ALL_PROXY="$dead"
    unset no_proxy NO_PROXY
  fi
}

# A window manager, so the window gets what a desktop gives it: decorations,
# focus and the minimum size enforced from the window's size hints.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  WM_PID=$!
  local tries=0
  until [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]; do
    tries=$((tries + 1))
    [ "$tries" -ge 200 ] && return 1
    sleep 0.1
  done
}

# Starts the app in the background: APP_PID, its standard error in APP_LOG.
start_app() {
  APP_LOG="$(mktemp -t cxa-app-log.XXXXXX)"
  "${APP_LAUNCHER[@]}" "$1" 2>"$APP_LOG" &
  APP_PID=$!
}

# Prints the id of the app's visible window once it is mapped.
wait_for_window() {
  local tries=0 wid=""
  while [ -z "$wid" ]; do
    wid="$(xdotool search --onlyvisible --name "^${APP_TITLE}\$" 2>/dev/null | head -n 1)"
    [ -n "$wid" ] && break
    kill -0 "$APP_PID" 2>/dev/null || return 1
    tries=$((tries + 1))
    [ "$tries" -ge 240 ] && return 1
    sleep 0.5
  done
  echo "$wid"
}

# Screenshot of the window's inside (no decorations).
window_shot() { import -window "$1" "$2" 2>/dev/null; }

distinct_colours() { identify -format '%k' "$1" 2>/dev/null || echo 0; }

# Whether a screenshot shows a drawn page rather than an empty view:
# text, icons and tinted panels give hundreds of colours, a blank view one.
looks_rendered() { [ "$(distinct_colours "$1")" -ge 64 ]; }

same_image() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; }

# Waits until the window shows a drawn page that has stopped changing (the
# first refresh has settled), then leaves that screenshot in FILE.
# Usage: wait_for_settled_page WID FILE [DIFFERENT_FROM]
wait_for_settled_page() {
  local wid="$1" file="$2" unlike="${3:-}" previous tries=0
  previous="$(mktemp -t cxa-shot.XXXXXX.png)"
  : >"$previous"
  while true; do
    tries=$((tries + 1))
    [ "$tries" -ge 120 ] && { rm -f "$previous"; return 1; }
    sleep 0.5
    window_shot "$wid" "$file" || continue
    looks_rendered "$file" || continue
    if [ -n "$unlike" ] && same_image "$file" "$unlike"; then continue; fi
    if [ -s "$previous" ] && same_image "$file" "$previous"; then break; fi
    cp "$file" "$previous"
  done
  rm -f "$previous"
}

# Asks the window manager to close the window, as the close button does.
close_window() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool key --clearmodifiers alt+F4
}

# Waits for the app to end; its exit status in APP_STATUS, or "killed" when
# it had to be stopped. (Not in a command substitution: only this shell can
# wait for its child.)
wait_for_app_exit() {
  local tries=0
  while kill -0 "$APP_PID" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 120 ]; then
      kill -9 "$APP_PID" 2>/dev/null
      wait "$APP_PID" 2>/dev/null
      APP_STATUS="killed"
      APP_PID=""
      return
    fi
    sleep 0.5
  done
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  APP_PID=""
}

stop_everything() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  [ -n "${APP_LOG:-}" ] && rm -f "$APP_LOG"
  [ -n "${TEMP_ROOT:-}" ] && rm -rf "$TEMP_ROOT"
  return 0
}
