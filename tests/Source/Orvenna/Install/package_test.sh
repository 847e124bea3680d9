#!/bin/sh
# Builds the Debian package from the build tree and reads it back: the
# programs under /usr, the udev rule and the autostart entry in their system
# places, dependencies found from the binaries, the manual pages and the
# AppStream metainfo as their tools read them, the hardening of every
# binary, the install step that applies the udev rule, and lintian with no
# error or warning beyond the package's commented overrides. Nothing is
# installed: everything happens in a folder inside the build tree.
set -eu
build=$(cd "$1" && pwd)
out=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$out"' EXIT
# The tools keep their caches and temporary files in here too.
mkdir -p "$out/home" "$out/tmp"
export HOME="$out/home" XDG_CACHE_HOME="$out/home/.cache" TMPDIR="$out/tmp"
fail() { echo "$*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
# One name a line, as stored (names may hold spaces).
dpkg-deb --fsys-tarfile "$deb" | tar -t >"$out/contents"
for f in ./usr/bin/dunsellow ./usr/bin/dunsellow-viewer ./usr/bin/dunsellow-player \
         ./usr/lib/dunsellow/Dunsellow.app/Contents/MacOS/Dunsellow \
         ./usr/lib/dunsellow/Pressmon.app/Contents/MacOS/Pressmon \
         ./usr/lib/dunsellow/lib/libqel.so \
         "./usr/lib/dunsellow/Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane" \
         ./usr/share/applications/dunsellow.desktop ./usr/share/dunsellow/applications/dunsellow-viewer.desktop \
         ./usr/share/dunsellow/applications/dunsellow-player.desktop \
         ./usr/share/dunsellow/applications/mimeinfo.cache \
         ./usr/lib/environment.d/60-dunsellow.conf ./etc/profile.d/dunsellow.sh \
         ./usr/share/icons/hicolor/16x16/apps/dunsellow.png \
         ./usr/share/man/man1/dunsellow.1.gz ./usr/share/man/man1/dunsellow-viewer.1.gz \
         ./usr/share/man/man1/dunsellow-player.1.gz \
         ./usr/share/metainfo/com.talvexa.Dunsellow.metainfo.xml \
         ./lib/udev/rules.d/70-dunsellow-camera.rules ./etc/xdg/autostart/pressmon.desktop \
         ./usr/share/doc/dunsellow/copyright; do
  grep -qxF "$f" "$out/contents" || fail "missing from the package: $f"
done
# Nothing of the building machine inside.
if grep -v -E '^\./(usr|etc|lib)/' "$out/contents" | grep -v -x -E '\./|\./(usr|etc|lib)/' ; then
  fail "files outside /usr, /etc and /lib"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libavformat libgtk-3-0 libxml2 libsqlite3-0 libusb-1.0-0; do
  echo "$depends" | grep -q "$lib" || fail "no dependency on $lib: $depends"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/xdg/autostart/pressmon.desktop |
  grep -qx 'Exec="/usr/lib/dunsellow/Pressmon.app/Contents/MacOS/Pressmon"'
dpkg-deb -e "$deb" "$out/control"
grep -qx '/etc/xdg/autostart/pressmon.desktop' "$out/control/conffiles"
grep -qx '/etc/profile.d/dunsellow.sh' "$out/control/conffiles"
# The hidden entries' folder comes after every other one at login.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/environment.d/60-dunsellow.conf |
  grep -qxF 'XDG_DATA_DIRS=${XDG_DATA_DIRS:-/usr/local/share/:/usr/share/}:/usr/share/dunsellow' ||
  fail "the login environment does not put /usr/share/dunsellow last"
# The player's entry names the packaged launcher with the files it is given.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/dunsellow/applications/dunsellow-player.desktop |
  grep -qx 'Exec=/usr/bin/dunsellow-player %F' || fail "the player's desktop entry does not start /usr/bin/dunsellow-player"

mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
root="$out/root"

# Each manual page renders without a warning from the formatter.
for page in dunsellow dunsellow-viewer dunsellow-player; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" >"$out/$page.txt" 2>"$out/$page.err" ||
    { cat "$out/$page.err"; fail "man cannot render $page.1"; }
  [ ! -s "$out/$page.err" ] || { cat "$out/$page.err"; fail "the formatter warns about $page.1"; }
  grep -q "^NAME" "$out/$page.txt" && grep -q -- "--version" "$out/$page.txt" || fail "$page.1 renders without its sections"
done

# The metainfo as software centres read it, naming the camera's USB ids.
metainfo="$root/usr/share/metainfo/com.talvexa.Dunsellow.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$out/appstream.log" 2>&1 || { cat "$out/appstream.log"; fail "appstreamcli validate fails"; }
ids=$(sed -n 's/.*ATTR{idVendor}=="\([0-9a-f]*\)".*ATTR{idProduct}=="\([0-9a-f]*\)".*/\1:\2/p' \
      "$root/lib/udev/rules.d/70-dunsellow-camera.rules")
[ -n "$ids" ] || fail "no USB ids in the udev rule"
for id in $ids; do
  hex=$(echo "$id" | tr 'a-f' 'A-F')
  alias="usb:v${hex%:*}p${hex#*:}d*"
  grep -qF "<modalias>$alias</modalias>" "$metainfo" || fail "the metainfo does not provide $alias"
done

# The install step asks udev to apply the rule to each camera (a stand-in
# udevadm records what it is asked).
mkdir "$out/bin"
printf '#!/bin/sh\necho "$*" >>"%s/udevadm.log"\n' "$out" >"$out/bin/udevadm"
chmod +x "$out/bin/udevadm"
[ -x "$out/control/postinst" ] || fail "the package has no executable postinst"
PATH="$out/bin:$PATH" sh "$out/control/postinst" configure || fail "postinst configure fails"
for id in $ids; do
  grep -qx "trigger --action=add --subsystem-match=usb --attr-match=idVendor=${id%:*} --attr-match=idProduct=${id#*:}" \
    "$out/udevadm.log" || { cat "$out/udevadm.log"; fail "postinst does not trigger udev for $id"; }
done

# Every binary is bound at start with a read-only relocation table, and the
# programs use the checked string and memory functions.
find "$root" -type f | while IFS= read -r f; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
  readelf -d "$f" | grep -q "BIND_NOW" || fail "not bound at start (-z now): $f"
  readelf -lW "$f" | grep -q "GNU_RELRO" || fail "no read-only relocations (-z relro): $f"
done
# The sanitizer builds and unoptimised ones leave the checked functions out.
unchecked=""
if grep -qE '^DUNSELLOW_(ASAN|TSAN|FUZZ):BOOL=ON$|^CMAKE_BUILD_TYPE:STRING=(Debug|)$' "$build/CMakeCache.txt"; then
  unchecked="hardening-no-fortify-functions"
fi
if [ -z "$unchecked" ]; then
  nm -D "$root/usr/lib/dunsellow/Dunsellow.app/Contents/MacOS/Dunsellow" | grep -q "_chk@" ||
    fail "the main program does not use the checked functions (_FORTIFY_SOURCE)"
fi

# lintian: no error or warning, nor a missing hardening flag, beyond the
# package's own overrides (cmake/debian/lintian-overrides, installed as
# usr/share/lintian/overrides/dunsellow, each with its reason; none yet).
command -v lintian >/dev/null 2>&1 || fail "lintian is not installed (scripts/install-deps installs it)"
status=0
lintian --allow-root --info "$deb" >"$out/lintian.log" 2>&1 || status=$?
[ "$status" -le 1 ] || { cat "$out/lintian.log"; fail "lintian did not run (status $status)"; }
if grep -E '^(E|W): |^I: [^ ]+ hardening-' "$out/lintian.log" | grep -v -F "${unchecked:-no such tag}"; then
  fail "lintian finds the above: mend it, or override it in cmake/debian/lintian-overrides with the reason"
fi
