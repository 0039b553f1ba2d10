# fish completion for teskpick

complete -c teskpick -f
complete -c teskpick -l screenshot -x -a history -d 'Render the named view, capture it, then exit'
complete -c teskpick -l output -r -F -d 'PNG file to write the capture to'
complete -c teskpick -l width -x -d 'Width of the captured region (default 1920)'
complete -c teskpick -l height -x -d 'Height of the captured region (default 1080)'
complete -c teskpick -l resident -n 'not __fish_seen_argument -l screenshot' -d 'Stay running, hidden, and show the picker whenever teskpick runs'
complete -c teskpick -l paste -d 'Return and a click paste the entry, Shift only copies'
complete -c teskpick -l paste-keys -x -d 'Paste into windows of APP_ID with ctrl+v or ctrl+shift+v'
complete -c teskpick -l version -d 'Print the version and exit'
complete -c teskpick -s h -l help -d 'Print the options and exit'
