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
# them (all rows, none being selected): the focus goes from "&Quitter" to
# the list, and the clipboard is read back.
rows_shown() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool key Tab
  sleep 0.3
  xdotool key ctrl+c
  sleep 0.3
  xclip -o -selection clipboard 2>/dev/null
}
