# fish completion for teskpick-record

complete -c teskpick-record -f
complete -c teskpick-record -l max-items -x -n 'not __fish_seen_argument -l clear' -d 'Keep at most N entries, dropping the oldest (default 750)'
complete -c teskpick-record -l max-age -x -n 'not __fish_seen_argument -l clear' -d 'Remove unpinned entries older than DURATION (30m, 12h, 7d, 2w)'
complete -c teskpick-record -l max-text-bytes -x -n 'not __fish_seen_argument -l clear' -d 'Skip a text larger than N bytes (default 5242880)'
complete -c teskpick-record -l clear -n 'not __fish_seen_argument -l max-items -l max-text-bytes -l max-age' -d 'Remove every entry but the pinned ones, with their image files'
complete -c teskpick-record -l with-pinned -n 'not __fish_seen_argument -l max-items -l max-text-bytes -l max-age' -d 'With --clear, remove the pinned entries too'
complete -c teskpick-record -l version -d 'Print the version and exit'
complete -c teskpick-record -s h -l help -d 'Print the options and exit'
