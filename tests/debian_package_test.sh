#!/usr/bin/env bash
# Builds the Debian package as Debian builds it, from a copy of the checkout with
# contrib/debian as debian/, checks it with lintian (no error, no warning), then
# installs it with apt into a new, clean Debian root, where the programs run and the
# package is purged again without leaving a file behind.
#
#   debian_package_test.sh SOURCE_DIR
set -uo pipefail
source=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=packaging_lib.sh
. "$here/packaging_lib.sh"
# shellcheck source=../scripts/lib.sh
. "$source/scripts/lib.sh"

version=$(project_version "$source")
work=$(mktemp -d "${TMPDIR:-/tmp}/teskpick-debian.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- The version ----------------------------------------------------------------------
# debian/changelog is where dpkg takes a package's version from; it must be the project's.
changelog_version=$(sed -nE '1s/^teskpick \(([^)]+)\).*/\1/p' "$source/contrib/debian/changelog")
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog says $changelog_version, the project $version"

# --- Build ----------------------------------------------------------------------------
tree=$work/teskpick-$version
copy_source "$source" "$tree"
cp -a "$source/contrib/debian" "$tree/debian"
# The tests were run on this tree already; the package is built without them.
if ! (cd "$tree" && DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck \
  dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
  tail -n 60 "$work/build.log"
  fail "dpkg-buildpackage failed"
  finish ""
fi
deb=$work/teskpick_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || {
  ls "$work"
  fail "no $deb was built"
  finish ""
}

# --- What Debian's tools say ------------------------------------------------------------
if ! lintian --fail-on error,warning --info "$work"/teskpick_*.changes >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian reports errors or warnings"
fi
contents=$(dpkg-deb --contents "$deb")
grep -q '\./usr/share/zsh/vendor-completions/_teskpick$' <<<"$contents" ||
  fail "the zsh completions are not in vendor-completions"
grep -q '\./usr/lib/systemd/user/teskpick-record\.service$' <<<"$contents" ||
  fail "the recorder's user unit is not installed"
fields=$(dpkg-deb --field "$deb" Depends Recommends)
grep -q 'wl-clipboard' <<<"$fields" || fail "wl-clipboard is not a dependency"
grep -q 'libgtk-4-1' <<<"$fields" || fail "the shared libraries are not dependencies: $fields"
grep -qx 'Recommends: grim' <<<"$fields" || fail "grim is not recommended"

# --- Installed into a clean root with apt, used, and purged -----------------------------
# mmdebstrap's hooks run in the new root, each step's results left in $work; a failing
# step fails the whole command.
mirror=$(package_mirror) || {
  fail "no Debian package archive found to build a clean root from"
  finish ""
}
cat >"$work/use.sh" <<'USE'
set -eu
export HOME=/tmp/home XDG_DATA_HOME=/tmp/home/data
mkdir -p "$HOME"
teskpick --version >/tmp/version.txt
printf 'hello from the package test' | CLIPBOARD_STATE=data teskpick-record
ls "$XDG_DATA_HOME/teskpick/history.db" >/tmp/recorded.txt
teskpick-record --clear
find /etc/systemd/user -name 'teskpick*' >/tmp/enabled.txt 2>/dev/null || true
# Its files, without the folders it shares with other packages.
dpkg -L teskpick | while read -r path; do [ -d "$path" ] || echo "$path"; done >/tmp/files.txt
USE
listing='cd "$1" && find . -path ./tmp -prune -o -path ./proc -prune -o -path ./sys -prune -o -path ./dev -prune -o -print | LC_ALL=C sort'
if ! mmdebstrap --quiet --variant=apt \
  --customize-hook="$listing >'$work/before.list'" \
  --customize-hook="copy-in $deb $work/use.sh /tmp" \
  --chrooted-customize-hook="DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb") >/tmp/install.log 2>&1 || { cat /tmp/install.log; exit 1; }" \
  --chrooted-customize-hook="sh /tmp/use.sh" \
  --customize-hook="cp \"\$1\"/tmp/*.txt '$work/'" \
  --chrooted-customize-hook="DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove teskpick >/dev/null" \
  --chrooted-customize-hook="if dpkg-query -W -f '\${Status}' teskpick >/tmp/status.txt 2>/dev/null; then cat /tmp/status.txt; exit 1; fi" \
  --customize-hook="$listing >'$work/after.list'" \
  "$TESKPICK_SUITE" /dev/null "deb $mirror $TESKPICK_SUITE main" >"$work/root.log" 2>&1; then
  tail -n 40 "$work/root.log"
  fail "installing, using or purging the package in a clean root failed"
  finish ""
fi
[ "$(cat "$work/version.txt")" = "teskpick $version" ] ||
  fail "the installed teskpick --version printed '$(cat "$work/version.txt")'"
[ -s "$work/recorded.txt" ] || fail "the installed recorder made no history"
[ ! -s "$work/enabled.txt" ] || fail "a user unit was enabled: $(cat "$work/enabled.txt")"
# Nothing of the package is left, and nothing else that names it: what the root has
# after the purge that it did not have before.
LC_ALL=C comm -13 "$work/before.list" "$work/after.list" >"$work/new.list"
sed 's|^|.|' "$work/files.txt" | LC_ALL=C sort >"$work/package.list"
left=$( (
  LC_ALL=C comm -12 "$work/new.list" "$work/package.list"
  grep -i teskpick "$work/new.list"
) | sort -u)
[ -z "$left" ] || fail "left after the purge: $left"
grep -q '/usr/bin/teskpick-record$' "$work/package.list" || fail "dpkg -L did not list the recorder"

finish "the Debian package builds, passes lintian, installs, runs and purges cleanly"
