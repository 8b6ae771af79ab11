#!/usr/bin/env bash
# The real window under Xvfb: the start-up text, the mode menu driven with
# held keys, "VMS.CFG" written by Enter, the intro shown in the chosen mode,
# Escape ending the program with -1.
set -uo pipefail
BUILD=$(cd "$1" && pwd)
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/test installs it)"; exit 1; }
done
WORK=$(mktemp -d)
"$BUILD/orbit-content" "$WORK/data" >/dev/null || exit 1
# Keys go through the server's input (XTEST) to whichever window has the
# focus, as a keyboard's would: there is no window manager to give it to the
# new window and no click, so the window has to take it itself.
# Start the menu on its first format: a held cursor key then walks down the
# list one entry per 50 ms poll and stops at the last (32 bits per pixel).
printf '0\n0\n' >"$WORK/data/VMS.CFG"
# A display number nobody uses: the server picks it and tells us.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XPID=$!
for i in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISP=":$(cat "$WORK/display")"
cleanup() {
  [ -n "${OPID:-}" ] && pkill -P "$OPID" 2>/dev/null
  kill "$XPID" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=$DISP
export SDL_AUDIODRIVER=dummy
# SDL loads the X11 libraries at run time and unloads them at its end, so
# the leak check cannot name what they keep (frames of an unknown module).
# The program's own leaks are checked by the headless runs of the same code.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
ready=""
for i in $(seq 200); do xdpyinfo >/dev/null 2>&1 && { ready=1; break; }; sleep 0.1; done
[ -n "$ready" ] || { echo "Xvfb on $DISP did not come up"; exit 1; }

start_orbit() {
  rm -f "$WORK/code"
  (cd "$WORK/data" && "$BUILD/orbit" >"$WORK/out.txt" 2>&1; echo $? >"$WORK/code") &
  OPID=$!
  WIN=""
  for i in $(seq 100); do
    WIN=$(xdotool search --name '^Orbit$' 2>/dev/null | head -1)
    [ -n "$WIN" ] || [ -f "$WORK/code" ] && break
    sleep 0.1
  done
}
start_orbit
if [ -z "$WIN" ] && grep -q "no display is available" "$WORK/out.txt"; then
  # Seen once on a loaded machine: SDL could not reach a server that
  # xdpyinfo had just reached. Say so, and try once more.
  echo "note: orbit found no display on $DISP (xdpyinfo: $(xdpyinfo >/dev/null 2>&1 && echo ok || echo failing)); retrying"
  sleep 1
  start_orbit
fi
[ -n "$WIN" ] || { echo "no window on $DISP"; cat "$WORK/out.txt"; exit 1; }

# A key held for 150 ms: longer than the program's 50 ms polling interval.
key() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.3; }
brightness() { import -window root "$1" && convert "$1" -colorspace Gray -format "%[fx:mean]" info:; }
fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$WORK/out.txt"; cat "$WORK/out2.txt" 2>/dev/null; exit 1; }

sleep 1
# The server's default focus follows the pointer; the window must hold it
# outright.
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ] || fail "the window has not taken the keyboard focus"
b=$(brightness "$WORK/text.png")
grep -q "] Lumen GL (V0.76) - INITIALIZE" "$WORK/out.txt" || fail "no banner"
awk -v b="$b" 'BEGIN { exit !(b > 0.005) }' || fail "text screen is black ($b)"
# Xvfb reports no refresh rate: the warning waits for a key.
if grep -q "Warning: Orbit may not run well" "$WORK/out.txt"; then key space; fi
sleep 0.5
grep -q "Video Mode Setup" "$WORK/out.txt" || fail "no mode menu"
brightness "$WORK/menu.png" >/dev/null
xdotool keydown Down
sleep 1.2
xdotool keyup Down
sleep 0.3
key Return
sleep 0.5
[ "$(cat "$WORK/data/VMS.CFG")" = "$(printf '6\n0')" ] || fail "VMS.CFG is '$(cat "$WORK/data/VMS.CFG")'"
# The dummy audio driver is no sound card: the set-up offers "No sound"
# alone, Enter plays the show silently and nothing is remembered.
key Return
sleep 4
b=$(brightness "$WORK/intro.png")
awk -v b="$b" 'BEGIN { exit !(b > 0.05) }' || fail "intro is dark ($b)"
[ ! -e "$WORK/data/SNDSETUP.CFG" ] || fail "SNDSETUP.CFG written without a sound output"
colours=$(convert "$WORK/intro.png" -format "%k" info:)
[ "$colours" -gt 1000 ] || fail "intro has only $colours colours"
xdotool keydown Escape
for i in $(seq 30); do [ -f "$WORK/code" ] && break; sleep 0.1; done
xdotool keyup Escape 2>/dev/null
[ -f "$WORK/code" ] || fail "Escape did not end the program"
[ "$(cat "$WORK/code")" = 255 ] || fail "exit code $(cat "$WORK/code")"
OPID=""

# Closing the window (SDL turns SIGTERM into the same quit request) is Escape,
# held and repeating like a key: in the mode menu it leaves the menu, then the
# sound set-up, and start-up ends with code 1, well within a second.
rm -f "$WORK/code"
(cd "$WORK/data" && "$BUILD/orbit" >"$WORK/out2.txt" 2>&1; echo $? >"$WORK/code") &
OPID=$!
for i in $(seq 100); do grep -q "Warning: Orbit\|Video Mode Setup" "$WORK/out2.txt" 2>/dev/null && break; sleep 0.1; done
WIN=$(xdotool search --name '^Orbit$' 2>/dev/null | head -1)
grep -q "Warning: Orbit may not run well" "$WORK/out2.txt" && key space
for i in $(seq 50); do grep -q "Video Mode Setup" "$WORK/out2.txt" && break; sleep 0.1; done
pkill -TERM -P "$OPID" orbit
for i in $(seq 15); do [ -f "$WORK/code" ] && break; sleep 0.1; done
[ -f "$WORK/code" ] || fail "closing did not end the program within 1.5 s"
[ "$(cat "$WORK/code")" = 1 ] || fail "closing in the menu gave exit code $(cat "$WORK/code")"
grep -q "User exit!" "$WORK/out2.txt" || fail "no user exit after closing"
OPID=""

# Bare taps (a press and release in one batch, as automation and remote
# desktops send them) are all seen: one (Space) passes the refresh warning, three
# walk the mode menu three entries down, one picks the entry. Three runs.
for run in 1 2 3; do
  printf '0\n0\n' >"$WORK/data/VMS.CFG"
  rm -f "$WORK/code"
  (cd "$WORK/data" && "$BUILD/orbit" >"$WORK/out3.txt" 2>&1; echo $? >"$WORK/code") &
  OPID=$!
  for i in $(seq 100); do grep -q "Warning: Orbit\|Video Mode Setup" "$WORK/out3.txt" 2>/dev/null && break; sleep 0.1; done
  sleep 0.3
  grep -q "Warning: Orbit may not run well" "$WORK/out3.txt" && xdotool key space
  for i in $(seq 30); do grep -q "Video Mode Setup" "$WORK/out3.txt" && break; sleep 0.1; done
  grep -q "Video Mode Setup" "$WORK/out3.txt" || fail "run $run: the tap at the refresh warning was lost"
  sleep 0.5
  for k in 1 2 3; do xdotool key Down; sleep 0.3; done
  xdotool key Return
  for i in $(seq 30); do grep -q "MIDAS Sound system" "$WORK/out3.txt" && break; sleep 0.1; done
  [ "$(cat "$WORK/data/VMS.CFG")" = "$(printf '3\n0')" ] || fail "run $run: taps gave VMS.CFG '$(cat "$WORK/data/VMS.CFG")'"
  pkill -TERM -P "$OPID" orbit
  for i in $(seq 20); do [ -f "$WORK/code" ] && break; sleep 0.1; done
  OPID=""
done

# The window destroyed by another client, with no window manager to ask
# first: the program ends as when the window is closed (Escape in the menu:
# code 1), with no X error ending it on the spot.
rm -f "$WORK/code"
(cd "$WORK/data" && "$BUILD/orbit" >"$WORK/out4.txt" 2>&1; echo $? >"$WORK/code") &
OPID=$!
for i in $(seq 100); do grep -q "Warning: Orbit\|Video Mode Setup" "$WORK/out4.txt" 2>/dev/null && break; sleep 0.1; done
WIN=$(xdotool search --name '^Orbit$' 2>/dev/null | head -1)
grep -q "Warning: Orbit may not run well" "$WORK/out4.txt" && key space
for i in $(seq 50); do grep -q "Video Mode Setup" "$WORK/out4.txt" && break; sleep 0.1; done
xdotool windowclose "$WIN"
for i in $(seq 20); do [ -f "$WORK/code" ] && break; sleep 0.1; done
[ -f "$WORK/code" ] || fail "a destroyed window did not end the program within 2 s"
[ "$(cat "$WORK/code")" = 1 ] || { cat "$WORK/out4.txt"; fail "a destroyed window gave exit code $(cat "$WORK/code")"; }
grep -q "User exit!" "$WORK/out4.txt" || fail "no user exit after the window was destroyed"
! grep -q "X Error\|BadWindow" "$WORK/out4.txt" || { cat "$WORK/out4.txt"; fail "an X error reached the output"; }
OPID=""
echo "window test passed: text $b, intro colours $colours"
cp "$WORK"/*.png "${WINDOW_SHOTS:-/dev/null}" 2>/dev/null || true
exit 0
