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
)

TESKPICK_SUITE=trixie
TESKPICK_MIRROR=${TESKPICK_MIRROR:-http://deb.debian.org/debian}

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
    ubuntu) [ "${VERSION_ID%%.*}" -ge 24 ] 2>/dev/null ;;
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
