#!/usr/bin/env bash
# Installs the build into a throw-away DESTDIR and checks what a user or a packager gets:
# exactly the expected tree, a recorder that finds its image converter where it was
# installed, a desktop entry and a user unit that their own tools accept, manual pages
# that render without warnings and describe every option, completion scripts that
# parse and offer every option, AppStream metadata that its validator accepts, and the
# project's version wherever a program or page states it.
#
#   install_test.sh BUILD_DIR PREFIX GUI(1|0) MAN_PAGES(1|0) VERSION
set -uo pipefail

build=$1
prefix=$2
gui=$3
man_pages=$4
version=$5

failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
note() { printf '%s\n' "$*"; }
is_on() { [ "$1" = 1 ]; }  # CMake gives 1 or 0 ($<BOOL:...>)

work=$(mktemp -d "${TMPDIR:-/tmp}/teskpick-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
destdir=$work/root
root=$destdir$prefix

if ! DESTDIR=$destdir cmake --install "$build" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install failed"
  exit 1
fi

# --- The tree -------------------------------------------------------------------------
programs=(teskpick-record)
is_on "$gui" && programs+=(teskpick)

expected=()
for program in "${programs[@]}"; do
  expected+=(
    "bin/$program"
    "share/bash-completion/completions/$program"
    "share/zsh/site-functions/_$program"
    "share/fish/vendor_completions.d/$program.fish"
  )
  is_on "$man_pages" && expected+=("share/man/man1/$program.1")
done
# The helpers that only our programs run: the recorder's image converter, the picker's
# program that offers an entry with its formats, and the picker program, which the key's
# `teskpick` runs.
expected+=(libexec/teskpick/teskpick-record-convert libexec/teskpick/teskpick-offer)
expected+=(lib/systemd/user/teskpick-record.service)
if is_on "$gui"; then
  expected+=(
    libexec/teskpick/teskpick-picker
    lib/systemd/user/teskpick.service
    lib/systemd/user/teskpick.socket
    share/applications/com.teskworks.teskpick.desktop
    share/metainfo/com.teskworks.teskpick.metainfo.xml
  )
fi

# Everything installed lies below the prefix, and nothing more than the list is there.
(cd "$destdir" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
printf "$prefix/%s\n" "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/installed" >"$work/tree.diff"; then
  cat "$work/tree.diff"
  fail "the installed tree differs from the expected one (- missing, + unexpected)"
fi
for program in "${programs[@]}"; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
done
[ -x "$root/libexec/teskpick/teskpick-record-convert" ] ||
  fail "libexec/teskpick/teskpick-record-convert is not executable"
[ -x "$root/libexec/teskpick/teskpick-offer" ] ||
  fail "libexec/teskpick/teskpick-offer is not executable"
if is_on "$gui"; then
  [ -x "$root/libexec/teskpick/teskpick-picker" ] ||
    fail "libexec/teskpick/teskpick-picker is not executable"
  # What the key runs must start at once: nothing of the toolkit is loaded for it.
  libraries=$(ldd "$root/bin/teskpick")
  for library in libgtk libglib libgobject libsqlite3 libicu libstdc++; do
    ! grep -q "$library" <<<"$libraries" || fail "bin/teskpick loads $library"
  done
fi

# --- The recorder and its image converter ----------------------------------------------
# The installed recorder runs the installed converter for a GIF, found from its own
# folder (here below DESTDIR, as after a moved prefix), and keeps the image as a PNG.
gif='GIF89a\x05\x00\x03\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff\x2c\x00\x00\x00\x00\x05'
gif+='\x00\x03\x00\x00\x02\x0c\x04\x43\x30\x0c\x43\x10\x0c\x41\x10\x0c\xc3\x14\x00\x3b'
# shellcheck disable=SC2059 # the escapes are the image
printf "$gif" | CLIPBOARD_STATE=data XDG_DATA_HOME=$work/data "$root/bin/teskpick-record" \
  >"$work/record.log" 2>&1
recorded=$?
kept=("$work"/data/teskpick/images/*.png)
if [ "$recorded" -ne 0 ] || [ -s "$work/record.log" ]; then
  fail "the installed recorder ended with $recorded on a GIF: $(cat "$work/record.log")"
elif [ ! -f "${kept[0]}" ]; then
  fail "the installed recorder kept no PNG of a GIF"
elif [ "$(head -c 4 "${kept[0]}" | od -An -c | tr -d ' ')" != '211PNG' ]; then
  fail "the installed recorder kept ${kept[0]}, which is not a PNG"
fi

# The long options that a program's --help lists, one per line.
options_of() {
  "$root/bin/$1" --help | sed -nE 's/^[[:space:]]+(-[[:alnum:]],[[:space:]]*)?(--[[:alnum:]][[:alnum:]-]*).*/\2/p'
}
for program in "${programs[@]}"; do
  options_of "$program" >"$work/$program.options"
  [ -s "$work/$program.options" ] || fail "no options found in $program --help"
done

# --- The version ------------------------------------------------------------------------
# Each program answers --version with its name and the project's version, and does
# nothing else: the key's program in particular wakes no resident picker for it.
for program in "${programs[@]}"; do
  answer=$(XDG_RUNTIME_DIR=$work/no-runtime "$root/bin/$program" --version 2>"$work/version.log")
  status=$?
  [ "$status" -eq 0 ] || fail "$program --version ended with $status"
  [ "$answer" = "$program $version" ] || fail "$program --version printed '$answer', not '$program $version'"
  [ ! -s "$work/version.log" ] || fail "$program --version wrote to standard error: $(cat "$work/version.log")"
done

# --- AppStream metadata -----------------------------------------------------------------
if is_on "$gui"; then
  metainfo=$root/share/metainfo/com.teskworks.teskpick.metainfo.xml
  if ! command -v appstreamcli >/dev/null; then
    fail "appstreamcli is not installed, the metadata is not validated"
  elif ! appstreamcli validate --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1 ||
    grep -qE '^[EW]:' "$work/appstream.log"; then
    cat "$work/appstream.log"
    fail "appstreamcli validate does not accept the metadata without errors and warnings"
  fi
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "the metadata names no release $version"
  grep -qx 'Exec=teskpick' "$root/share/applications/com.teskworks.teskpick.desktop" &&
    grep -q '<launchable type="desktop-id">com.teskworks.teskpick.desktop</launchable>' "$metainfo" ||
    fail "the metadata does not launch the installed desktop entry"
fi

# --- Desktop entry ----------------------------------------------------------------------
if is_on "$gui"; then
  entry=$root/share/applications/com.teskworks.teskpick.desktop
  desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 || true
  if [ -s "$work/desktop.log" ]; then
    cat "$work/desktop.log"
    fail "desktop-file-validate does not accept the desktop entry"
  fi
  grep -qx 'Exec=teskpick' "$entry" || fail "the desktop entry does not run teskpick"
fi

# --- User units -------------------------------------------------------------------------
unit=$root/lib/systemd/user/teskpick-record.service
recorder_exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
recorder=$prefix/bin/teskpick-record
[ "$recorder_exec_start" = "$recorder --watch \$TESKPICK_RECORD_OPTIONS" ] ||
  fail "the unit runs '$recorder_exec_start', not the installed $recorder --watch with its options"
grep -qx 'Environment=TESKPICK_RECORD_OPTIONS=' "$unit" || fail "the unit sets no default options"
for key in PartOf After Requisite WantedBy; do
  grep -qx "$key=graphical-session.target" "$unit" || fail "the unit lacks $key=graphical-session.target"
done
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart on failure"

# The resident picker: started through its socket by the first key press.
picker_unit=$root/lib/systemd/user/teskpick.service
picker_socket=$root/lib/systemd/user/teskpick.socket
if is_on "$gui"; then
  exec_start=$(sed -n 's/^ExecStart=//p' "$picker_unit")
  [ "$exec_start" = "$prefix/bin/teskpick --resident" ] ||
    fail "teskpick.service runs '$exec_start', not the installed teskpick --resident"
  grep -qx 'ListenStream=%t/teskpick.sock' "$picker_socket" ||
    fail "teskpick.socket does not listen where teskpick looks (%t/teskpick.sock)"
  grep -qx 'SocketMode=0600' "$picker_socket" || fail "teskpick.socket is not private"
fi

# systemd-analyze needs a user manager it can set up; inside some containers it cannot,
# which a unit that cannot be wrong tells apart from a fault of ours.
runtime=$work/runtime
mkdir -m 700 "$runtime"
# The unit's Documentation= names the manual page, which verify looks up: the installed
# one when there is one.
man_check=(--man=no)
is_on "$man_pages" && man_check=(--man=yes)
verify() {
  MANPATH=$root/share/man XDG_RUNTIME_DIR=$runtime \
    systemd-analyze verify --user "${man_check[@]}" "$1" >"$work/verify.log" 2>&1
}
printf '[Service]\nExecStart=/bin/sh -c :\n' >"$work/probe.service"
if ! command -v systemd-analyze >/dev/null; then
  note "skipped: systemd-analyze is not installed, the unit is not verified"
elif ! verify "$work/probe.service" || [ -s "$work/verify.log" ]; then
  note "skipped: systemd-analyze verify --user does not run here ($(head -n 1 "$work/verify.log"))"
else
  # Its ExecStart must name a program that exists: the one in DESTDIR stands for it.
  sed "s|$recorder|$root/bin/teskpick-record|" "$unit" >"$work/teskpick-record.service"
  if ! verify "$work/teskpick-record.service" || [ -s "$work/verify.log" ]; then
    cat "$work/verify.log"
    fail "systemd-analyze verify --user does not accept the unit"
  fi
  if is_on "$gui"; then
    sed "s|$prefix/bin/teskpick|$root/bin/teskpick|" "$picker_unit" >"$work/teskpick.service"
    cp "$picker_socket" "$work/teskpick.socket"
    for checked in teskpick.socket teskpick.service; do
      if ! verify "$work/$checked" || [ -s "$work/verify.log" ]; then
        cat "$work/verify.log"
        fail "systemd-analyze verify --user does not accept $checked"
      fi
    done
  fi
fi

# --- Manual pages -----------------------------------------------------------------------
if is_on "$man_pages"; then
  for program in "${programs[@]}"; do
    page=$root/share/man/man1/$program.1
    MANWIDTH=80 man --warnings -l "$page" >"$work/$program.txt" 2>"$work/man.log"
    if [ -s "$work/man.log" ]; then
      cat "$work/man.log"
      fail "man reports warnings for $program.1"
    fi
    # The footer names the project's version.
    tail -n 1 "$work/$program.txt" | grep -q "teskpick $version" ||
      fail "$program.1 does not state version $version in its footer"
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
      grep -qx "$heading" "$work/$program.txt" || fail "$program.1 has no $heading section"
    done
    # Every option heads an entry of its own, as "--output FILE" or "-h, --help".
    while read -r option; do
      grep -qE -- "^ {7}(-[[:alnum:]], )?$option( |$)" "$work/$program.txt" ||
        fail "$program.1 does not describe $option"
    done <"$work/$program.options"
  done
else
  note "skipped: manual pages are not built (TESKPICK_MAN_PAGES=OFF)"
fi

# The options that keep secrets out, as the manual page gives them for the unit: systemd
# splits $TESKPICK_RECORD_OPTIONS at white space and removes no quotes, as an unquoted
# expansion does here.
options='--ignore-secrets --forget-cleared --ignore-app org[.]keepassxc[.]KeePassXC|keepassxc|(?i:keepass2)|Bitwarden|1Password'
if [ -f "$work/teskpick-record.txt" ]; then
  grep -qF -- "Environment=\"TESKPICK_RECORD_OPTIONS=$options\"" "$work/teskpick-record.txt" ||
    fail "teskpick-record.1 gives the unit other options than those tried here"
fi
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
set -f # systemd expands no file names either
# shellcheck disable=SC2086 # split as systemd splits it
printf 'GITHUB_TOKEN=ghp_1234567890abcdefghijABCDEFGHIJ123456' |
  env -u SWAYSOCK -u HYPRLAND_INSTANCE_SIGNATURE CLIPBOARD_STATE=data \
    XDG_DATA_HOME="$work/unit-data" XDG_RUNTIME_DIR="$work/runtime" \
    "$root/bin/teskpick-record" $options >"$work/unit-record.log" 2>&1 ||
  fail "the installed recorder fails with the unit's options: $(cat "$work/unit-record.log")"
set +f
grep -q 'skipped a text that matches --ignore-secrets (a GitHub token)' "$work/unit-record.log" ||
  fail "the unit's options did not keep a token out: $(cat "$work/unit-record.log")"
[ ! -e "$work/unit-data/teskpick/history.db" ] || fail "a skipped token left a history behind"

# The unit's own command line, as systemd runs it, with no options, with the primary
# selection, and with the options above: each is a watcher the installed recorder
# accepts. Without a display to watch it must say so in one line and fail at once, so
# that systemd sees the failure, rather than run on recording nothing.
mkdir -m 700 "$work/watch-runtime"
for unit_options in '' --primary "$options"; do
  line=${recorder_exec_start//\$TESKPICK_RECORD_OPTIONS/$unit_options}
  line=$root/bin/teskpick-record${line#"$recorder"}
  set -f
  # shellcheck disable=SC2086 # split as systemd splits it
  env -u WAYLAND_SOCKET WAYLAND_DISPLAY=teskpick-no-display XDG_RUNTIME_DIR="$work/watch-runtime" \
    XDG_DATA_HOME="$work/unit-data" timeout 20 $line >"$work/unit-watch.log" 2>&1
  status=$?
  set +f
  if [ "$status" -ne 1 ] ||
    [ "$(cat "$work/unit-watch.log")" != 'teskpick-record: cannot connect to the Wayland display' ]; then
    fail "the unit's line with '$unit_options' ended with $status without a display: $(cat "$work/unit-watch.log")"
  fi
done

# --- Completions ------------------------------------------------------------------------
for program in "${programs[@]}"; do
  bash -n "$root/share/bash-completion/completions/$program" || fail "bash -n: $program"
  zsh -n "$root/share/zsh/site-functions/_$program" || fail "zsh -n: _$program"
  fish -n "$root/share/fish/vendor_completions.d/$program.fish" || fail "fish -n: $program.fish"
done

# What the shells offer, from the installed scripts. Each answer is one line per
# candidate; `complete_*` takes the command line up to the cursor, split into words.
mkdir "$work/files" && touch "$work/files/shot.png"
complete_bash() {
  local line="$*"
  (
    cd "$work/files" || exit 1
    set +u # bash-completion is not written for it
    # shellcheck disable=SC1091
    . /usr/share/bash-completion/bash_completion
    # shellcheck disable=SC1090
    . "$root/share/bash-completion/completions/$1"
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    function=$(complete -p "$1" | sed -E 's/.*-F ([^ ]+).*/\1/')
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
  )
}
complete_fish() {
  (cd "$work/files" && fish --no-config -c \
    'source $argv[1]; complete -C $argv[2] | string replace -r "\t.*" ""' \
    "$root/share/fish/vendor_completions.d/$1.fish" "$*")
}
expect_completion() { # expect_completion SHELL WANT WORDS...
  local shell=$1 want=$2
  shift 2
  local got
  got=$("complete_$shell" "$@" | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "$shell: '$*' completes to '$got', expected '$want'"
}

for program in "${programs[@]}"; do
  for shell in bash fish; do
    offered=$("complete_$shell" "$program" --)
    while read -r option; do
      grep -qx -- "$option" <<<"$offered" || fail "$shell does not offer $program $option"
    done <"$work/$program.options"
  done
done
for shell in bash fish; do
  expect_completion "$shell" "" teskpick-record --max-items ''
  expect_completion "$shell" "" teskpick-record --max-age ''
  expect_completion "$shell" "shot.png " teskpick-record --ignore-text-file ''
  if is_on "$gui"; then
    expect_completion "$shell" "history " teskpick --screenshot ''
    expect_completion "$shell" "shot.png " teskpick --output ''
    expect_completion "$shell" "" teskpick --width ''
    expect_completion "$shell" "" teskpick --height ''
  fi
done

if [ "$failures" -gt 0 ]; then
  printf '%d check(s) failed\n' "$failures"
  exit 1
fi
note "the installed tree is complete"
