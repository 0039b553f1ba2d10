# fish completion for teskpick-record

# The commands stand alone; the recording options, the watcher's among them, go with
# neither of them.
set -l commands '-l clear -l pause -l resume -l status'
set -l recording '-l watch -l primary -l max-items -l max-text-bytes -l max-age -l ignore-app -l ignore-text -l ignore-text-file -l ignore-secrets -l forget-cleared'

complete -c teskpick-record -f
complete -c teskpick-record -l watch -n "not __fish_seen_argument $commands" -d 'Watch the clipboard on the Wayland display and record each new copy'
complete -c teskpick-record -l primary -n "not __fish_seen_argument $commands" -d 'With --watch, record the primary selection (selected text) as well'
complete -c teskpick-record -l max-items -x -n "not __fish_seen_argument $commands" -d 'Keep at most N entries, dropping the oldest (default 750)'
complete -c teskpick-record -l max-age -x -n "not __fish_seen_argument $commands" -d 'Remove unpinned entries older than DURATION (30m, 12h, 7d, 2w)'
complete -c teskpick-record -l max-text-bytes -x -n "not __fish_seen_argument $commands" -d 'Skip a text larger than N bytes (default 5242880)'
complete -c teskpick-record -l ignore-app -x -n "not __fish_seen_argument $commands" -d 'Skip copies made while a matching application has the focus (ICU regex)'
complete -c teskpick-record -l ignore-text -x -n "not __fish_seen_argument $commands" -d 'Skip a text in which PATTERN is found (ICU regex)'
complete -c teskpick-record -l ignore-text-file -r -F -n "not __fish_seen_argument $commands" -d 'Skip a text in which a pattern of FILE (mode 600) is found'
complete -c teskpick-record -l ignore-secrets -n "not __fish_seen_argument $commands" -d 'Skip texts holding private keys or access tokens'
complete -c teskpick-record -l forget-cleared -n "not __fish_seen_argument $commands" -d 'Remove the entry a clearing of the clipboard took (within 2m by default)'
complete -c teskpick-record -l clear -n "not __fish_seen_argument $recording -l pause -l resume -l status" -d 'Remove every entry but the pinned ones, with their image files'
complete -c teskpick-record -l with-pinned -n "not __fish_seen_argument $recording -l pause -l resume -l status" -d 'With --clear, remove the pinned entries too'
complete -c teskpick-record -l pause -n "not __fish_seen_argument $recording -l clear -l resume -l status" -d 'Record nothing until --resume, or for DURATION'
complete -c teskpick-record -l resume -n "not __fish_seen_argument $recording -l clear -l pause -l status" -d 'End a pause'
complete -c teskpick-record -l status -n "not __fish_seen_argument $recording -l clear -l pause -l resume" -d 'Print whether recording is paused, and until when'
complete -c teskpick-record -l version -d 'Print the version and exit'
complete -c teskpick-record -s h -l help -d 'Print the options and exit'
