#!/usr/bin/env bash
# The Debian package of this build, unpacked into a scratch root as dpkg
# would install it: its dependencies worked out from the binaries, every
# program answering --help, --version and a wrong option alike, the manual
# pages, desktop entry and icon in place, and orbit-capture run from a folder
# with no data set by a user who has never run it: it plays in a copy of the
# installed data set made in the user's XDG data folder.
set -uo pipefail
BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/pkg" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$WORK/cpack.log" 2>&1) ||
  { cat "$WORK/cpack.log"; fail "cpack could not make the package"; }
deb=$(ls "$WORK"/pkg/orbit_*_amd64.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no orbit_<version>_amd64.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libxmp libjpeg62-turbo libpng16 libassimp libavcodec; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -x "$deb" "$WORK/root" || fail "the package does not unpack"
usr="$WORK/root/usr"

version=$(dpkg-deb -f "$deb" Version)
for p in "$usr"/bin/*; do
  name=$(basename "$p")
  out=$("$p" --help 2>/dev/null) || fail "$name --help exits $?"
  grep -qi "^usage: $name" <<<"$out" || fail "$name --help prints no usage on standard output"
  [ "$("$p" --version 2>/dev/null)" = "$name $version" ] || fail "$name --version says '$("$p" --version 2>&1)'"
  "$p" --no-such-option >/dev/null 2>"$WORK/err"
  code=$?
  [ "$code" = 2 ] || fail "$name with a wrong option exits $code"
  grep -qi "usage: $name" "$WORK/err" || fail "$name with a wrong option prints no usage on standard error"
  [ -f "$usr/share/man/man1/$name.1.gz" ] || fail "no manual page for $name"
  zcat "$usr/share/man/man1/$name.1.gz" | grep -q "^\.SH DESCRIPTION" || fail "$name.1 has no description"
done
[ -f "$usr/share/applications/orbit.desktop" ] || fail "no desktop entry"
grep -q "^Exec=orbit$" "$usr/share/applications/orbit.desktop" || fail "the desktop entry does not start orbit"
[ "$(identify -format '%wx%h' "$usr/share/icons/hicolor/256x256/apps/orbit.png" 2>/dev/null)" = 256x256 ] ||
  fail "no 256x256 icon"
[ -f "$usr/share/doc/orbit/copyright" ] || fail "no copyright file"

# The installed data set is the generator's output, byte for byte.
"$BUILD/orbit-content" "$WORK/fresh" >/dev/null || fail "orbit-content failed"
diff -r "$usr/share/orbit" "$WORK/fresh" >/dev/null || fail "the installed data set differs from orbit-content's"

mkdir "$WORK/home" "$WORK/elsewhere"
(cd "$WORK/elsewhere" && HOME="$WORK/home" XDG_DATA_HOME= ORBIT_DATA= "$usr/bin/orbit-capture" \
  --keys Return@1,Return@2 --until 12 --shots 11 --out "$WORK/shots" >"$WORK/run.log" 2>&1)
code=$?
[ "$code" = 255 ] || { tail -5 "$WORK/run.log"; fail "the installed orbit-capture exits $code"; }
grep -q "Initializing, please wait" "$WORK/run.log" || fail "the show did not start"
[ -f "$WORK/home/.local/share/orbit/VMS.CFG" ] || fail "no data set copied into the user's folder"
mean=$(convert "$WORK/shots/shot-11.png" -colorspace Gray -format "%[fx:mean]" info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' || fail "the intro at 11 s is black ($mean)"
echo "install test passed: $(basename "$deb"), Depends: $depends"
