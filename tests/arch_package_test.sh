#!/usr/bin/env bash
# Builds contrib/PKGBUILD with makepkg as a user who is not root, as Arch users and
# the Arch User Repository's helpers do, from a copy of the checkout, and checks the
# package: its version is the project's, and it holds the same files with the same
# modes as the install test's tree (DESTDIR install of BUILD_DIR), plus the licence
# where Arch keeps licences. Debian's makepkg cannot check Arch's package names, so
# the dependencies are not resolved (--nodeps), and makepkg is given `true` for the
# pacman it would ask (PACMAN, as makepkg(8) has it); check() runs.
#
#   arch_package_test.sh BUILD_DIR PREFIX SOURCE_DIR
set -uo pipefail
build=$1
prefix=$2
source=$3
# shellcheck source=packaging_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/packaging_lib.sh"

version=$(project_version "$source")
work=$(mktemp -d "${TMPDIR:-/tmp}/teskpick-arch.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# What the release notes and the metadata call the newest release is the project's version.
news=$(sed -nE 's/^## ([0-9][0-9.]*)$/\1/p' "$source/NEWS.md" | head -n 1)
[ "$news" = "$version" ] || fail "NEWS.md's newest section is '$news', the project's version $version"
release=$(sed -nE 's/.*<release version="([^"]+)".*/\1/p' \
  "$source/contrib/desktop/com.teskworks.teskpick.metainfo.xml" | head -n 1)
[ "$release" = "$version" ] || fail "the metadata's newest release is '$release', not $version"

copy_source "$source" "$work/teskpick"
mkdir "$work/recipe" "$work/home"
cp "$source/contrib/PKGBUILD" "$work/recipe/"
builder=65534 # nobody: makepkg refuses to run as root
chown -R "$builder:$builder" "$work/teskpick" "$work/recipe" "$work/home"

if ! (cd "$work/recipe" && setpriv --reuid="$builder" --regid="$builder" --clear-groups \
  env HOME="$work/home" PACMAN=true TESKPICK_SOURCE_DIR="$work/teskpick" makepkg --nodeps --noconfirm \
  >"$work/makepkg.log" 2>&1); then
  tail -n 60 "$work/makepkg.log"
  fail "makepkg failed"
  finish ""
fi
packages=("$work"/recipe/teskpick-*.pkg.tar.*)
if [ ! -f "${packages[0]}" ] || [ ${#packages[@]} -ne 1 ]; then
  fail "makepkg made no single package: ${packages[*]}"
  finish ""
fi
package=${packages[0]}
note "built $(basename "$package")"

# The version comes from the project, and so does the package's.
pkginfo=$(bsdtar -xOf "$package" .PKGINFO)
grep -qx "pkgver = $version-1" <<<"$pkginfo" ||
  fail "the package's version is $(sed -n 's/^pkgver = //p' <<<"$pkginfo"), not $version-1"
grep -qx "license = MIT" <<<"$pkginfo" || fail "the package names no MIT licence"
grep -qx "optdepend = grim: screenshot mode" <<<"$pkginfo" || fail "grim is not an optional dependency"
grep -q "^install = " <<<"$pkginfo" && fail "the package has an install script"

# The same tree as the install test's, once Arch's own changes are taken out: manual
# pages are compressed, and the licence has a folder of its own.
mkdir "$work/package" "$work/installed"
bsdtar -xf "$package" -C "$work/package" --exclude .PKGINFO --exclude .BUILDINFO --exclude .MTREE
if ! DESTDIR=$work/installed cmake --install "$build" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install failed"
fi
tree_listing "$work/installed" "$prefix" >"$work/installed.list"
tree_listing "$work/package" /usr | sed -E 's|^([0-7]+ share/man/.*)\.gz$|\1|' |
  grep -vx '644 share/licenses/teskpick/LICENSE' >"$work/package.list"
if ! diff -u "$work/installed.list" "$work/package.list"; then
  fail "the package's files differ from the installed tree (- install test, + package)"
fi
[ -f "$work/package/usr/share/licenses/teskpick/LICENSE" ] ||
  fail "the licence is not in usr/share/licenses/teskpick"
cmp -s "$work/package/usr/share/licenses/teskpick/LICENSE" "$source/LICENSE" ||
  fail "the packaged licence is not the project's"

finish "the Arch package builds and holds the installed tree"
