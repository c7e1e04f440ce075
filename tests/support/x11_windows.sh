# Shell helpers of the tests that drive a real program under Xvfb with
# xdotool; sourced. $main, when set, names a window that searches skip.

# The id of a visible window titled $1 ("untitled": a new window with an
# empty title). xdotool's name search ignores case; "fennix" and "Fennix"
# differ here.
window_named() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$w" = "${main:-}" ] && continue
    if [ "$1" = untitled ]; then
      [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] || continue
      eval "$(xdotool getwindowgeometry --shell "$w")"
      # Not the root window nor GTK's 1x1 helper windows.
      [ "$WIDTH" -gt 50 ] && [ "$WIDTH" -lt 1280 ] && { echo "$w"; return; }
    elif [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return
    fi
  done
}

# Waits for a window of window_named, up to $2 tenths of a second (default
# 50), and prints its id.
wait_window() {
  local w
  for _ in $(seq "${2:-50}"); do
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# The rows that Fennix's window $1 lists, as its Ctrl+C in the list copies
# them (all rows, none being selected): a click on the list below its rows
# gives it the focus and selects nothing, and the clipboard is read back,
# retried until the program has answered (at most about 10 s).
rows_shown() {
  local out
  xdotool windowfocus --sync "$1"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  # The list spans 7..262 x 21..125 of the dialog's 269 x 185 units.
  xdotool mousemove --sync $((X + WIDTH * 100 / 269)) $((Y + HEIGHT * 118 / 185)) click 1
  for _ in $(seq 20); do
    xdotool key ctrl+c
    sleep 0.5
    out=$(xclip -o -selection clipboard 2>/dev/null) && [ -n "$out" ] && break
  done
  printf '%s\n' "$out"
}
