# Shared helpers for scripts/setup, scripts/env and scripts/test. Sourced, not run.

# Packages the build and the tests need, by Debian name. Changing this list makes
# scripts/setup build a fresh environment root (the cache is keyed by it).
TESKPICK_DEBIAN_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtk-4-dev libgtk4-layer-shell-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libicu-dev
  sqlite3 sway grim wl-clipboard wtype python3 procps psmisc dbus-daemon util-linux
  fonts-dejavu-core adwaita-icon-theme hicolor-icon-theme librsvg2-common shared-mime-info
  libgdk-pixbuf2.0-bin webp-pixbuf-loader ca-certificates
  libspng-dev libgif-dev
  libwayland-dev wayland-protocols libxkbcommon-dev xkb-data
  scdoc man-db desktop-file-utils bash-completion zsh fish systemd
  clang-19 libclang-rt-19-dev
  linux-perf valgrind cliphist xdg-utils fuzzel wofi tofi
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  appstream build-essential debhelper dpkg-dev lintian mmdebstrap makepkg libarchive-tools
  fakeroot zstd
)

TESKPICK_SUITE=trixie

# The package archive to build the environment root from: TESKPICK_MIRROR when set,
# otherwise the first archive that the host's own apt configuration uses for its
# release (a "deb" line or a deb822 .sources entry naming the host's codename).
host_apt_mirror() {
  local codename='' VERSION_CODENAME=''
  # shellcheck disable=SC1091
  [ -r /etc/os-release ] && . /etc/os-release
  codename=$VERSION_CODENAME
  [ -n "$codename" ] || return 1
  local files=()
  [ -r /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  local f
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 1
  awk -v codename="$codename" '
    function done_entry() {
      if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") && uris != "") {
        split(uris, u, " "); print u[1]; found = 1; exit
      }
      types = ""; uris = ""; suites = ""
    }
    FNR == 1 { done_entry() }
    /^[ \t]*#/ { next }
    /^deb[ \t]/ {
      n = split($0, w, /[ \t]+/); i = 2
      if (w[i] ~ /^\[/) { while (i <= n && w[i] !~ /\]$/) i++; i++ }
      if (w[i + 1] == codename) { print w[i]; found = 1; exit }
      next
    }
    /^[ \t]*$/ { done_entry(); next }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0; next }
    /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0; next }
    /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0; next }
    END { if (!found) done_entry() }
  ' "${files[@]}" | head -n 1 | grep .
}

package_mirror() {
  if [ -n "${TESKPICK_MIRROR:-}" ]; then
    printf '%s\n' "$TESKPICK_MIRROR"
    return 0
  fi
  host_apt_mirror
}

die() {
  printf 'teskpick setup: %s\n' "$*" >&2
  exit 1
}

# True when the host's own package manager offers GTK >= 4.12 and gtk4-layer-shell,
# so that no separate root is needed.
host_is_capable() {
  [ -r /etc/os-release ] || return 1
  local ID='' VERSION_ID=''
  # shellcheck disable=SC1091
  . /etc/os-release
  case "$ID" in
    debian) [ "${VERSION_ID%%.*}" -ge 13 ] 2>/dev/null ;;
    ubuntu) [ "${VERSION_ID%%.*}" -ge 25 ] 2>/dev/null ;;
    arch | fedora) return 0 ;;
    *) return 1 ;;
  esac
}

# What the environment is made of: a changed package list gives a new key.
env_key() {
  printf '%s\n' "$TESKPICK_SUITE" "${TESKPICK_DEBIAN_PACKAGES[@]}" | sha256sum | cut -c1-16
}

# The folder of the Debian 13 root.
env_root_dir() {
  printf '%s/%s\n' "${TESKPICK_ENV_CACHE:-/var/cache/teskpick-env}" "$(env_key)"
}

# On a capable host: the mark that its packages were installed for this list.
host_ready_marker() {
  printf '%s/teskpick-env-host-%s\n' "${XDG_CACHE_HOME:-$HOME/.cache}" "$(env_key)"
}

env_is_ready() {
  if host_is_capable; then
    [ -f "$(host_ready_marker)" ]
    return
  fi
  [ -f "$(env_root_dir)/.complete" ]
}

# Configures DIR with Ninja and the given CMake arguments and builds it. Warnings are
# errors under CI. Both steps write to DIR/build.log; on failure its end is shown.
configure_and_build() {
  local dir=$1
  shift
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  mkdir -p "$dir"
  if ! {
    cmake -S . -B "$dir" -G Ninja -DTESKPICK_WERROR="$werror" "$@" &&
      cmake --build "$dir" -j "$(nproc)"
  } >"$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log" >&2
    printf 'teskpick: building %s failed (log: %s/build.log)\n' "$dir" "$dir" >&2
    return 1
  fi
}
