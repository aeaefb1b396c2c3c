#!/usr/bin/env bash
# The Debian package as a school's administrator meets it: made with cpack from the build
# folder that "make test" left (nothing is built again), checked with lintian, appstreamcli and
# desktop-file-validate, installed with apt-get so that its dependencies are checked, tried by
# an account that is not root, and purged, after which nothing of it may be left outside that
# account's own folder. Runs as root or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD:-build}" && pwd)
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
work=$(mktemp -d)
pupil=""
cleanup() {
    [ -n "$pupil" ] && "${sudo[@]}" userdel -r "$pupil" > /dev/null 2>&1 || true
    dpkg-query -W zeko > /dev/null 2>&1 && "${sudo[@]}" apt-get purge -y -q zeko > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package-test: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive

echo "== the package"
rm -f "$build"/zeko_*.deb
(cd "$build" && cpack -G DEB > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$build"/zeko_*.deb)
deb=${debs[0]}
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "== lintian, appstreamcli, desktop-file-validate"
lintian --fail-on error,warning --info "$deb"
dpkg-deb -x "$deb" "$work/tree"
appstreamcli validate --no-net "$work"/tree/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$work"/tree/usr/share/applications/*.desktop

# What lies outside the homes and this checkout, by name, before and after.
ours() {
    find / -xdev \( -path /proc -o -path /sys -o -path /home -o -path /tmp -o -path "$PWD" \
        -o -path "$build" -o -path /work \) -prune -o -iname '*zeko*' -print 2> /dev/null | sort
}
ours > "$work/before"

echo "== apt-get install"
cp "$deb" "$work/"
chmod 755 "$work"
chmod 644 "$work/$(basename "$deb")"
(cd "$work" && "${sudo[@]}" apt-get install -y -q "./$(basename "$deb")") > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install failed"; }
for program in zeko zekowin zekosim zekotrans zeko-classroom zeko-broker; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
done
[ -f /usr/share/zeko/data/REI7.zkw ] && [ -f /usr/share/zeko/zeko.hlp ] || fail "samples or help missing"
[ -f /usr/share/zeko/zekoboard.hex ] || fail "the firmware is missing"
grep -qx /etc/xdg/zeko/zeko.conf /var/lib/dpkg/info/zeko.conffiles || fail "zeko.conf is no conffile"

echo "== as a pupil"
if [ "$(id -u)" -eq 0 ]; then
    pupil=zekopupil$$
    useradd --create-home --home-dir "/home/$pupil" --shell /bin/bash "$pupil"
    as_pupil=(runuser -u "$pupil" --)
    home=/home/$pupil
else
    as_pupil=(env HOME="$work/home" XDG_CONFIG_HOME= XDG_DATA_HOME=)
    home=$work/home
    mkdir -p "$home"
fi
cp scripts/package-try.sh "$work/"
chmod 755 "$work/package-try.sh"
(cd "$home" && "${as_pupil[@]}" env -u XDG_RUNTIME_DIR HOME="$home" PATH=/usr/bin:/bin \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$work/package-try.sh") ||
    fail "the pupil's trial failed"

echo "== apt-get purge"
"${sudo[@]}" apt-get purge -y -q zeko > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "purge failed"; }
ours > "$work/after"
if ! diff -u "$work/before" "$work/after"; then
    fail "left behind after the purge (above)"
fi
[ -d "$home/.local/share/zeko" ] || fail "the pupil's own folder went with the package"
echo "package-test: all checks passed"
