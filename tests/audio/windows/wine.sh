#!/bin/bash
# Runs the Windows tests' programs under Wine, each test run in a Wine prefix
# of its own, made once by the set-up and removed by the clean-up.
#
#   wine.sh setup   <dir>                  makes <dir>/prefix, and two homes:
#                                          <dir>/sound (ALSA's null output as
#                                          the default device) and <dir>/silent
#   wine.sh run     <dir> <home> <program> <args...>
#                                          runs the program with HOME=<dir>/<home>;
#                                          absolute paths among the arguments
#                                          become Wine's Z: paths
#   wine.sh cleanup <dir>                  ends the prefix's wineserver and
#                                          removes <dir>
#
# A Wine program's output goes to a file, never into a pipe: the wineserver
# would keep the pipe open after the program has ended.
set -u
command=$1
dir=$2
shift 2
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine and the sound library it loads leave folders in the temporary folder
# (the wineserver's socket, PulseAudio's runtime): they get one in <dir>,
# which the clean-up removes.
export TMPDIR="$dir/tmp"
case "$command" in
setup)
    rm -rf "$dir"
    mkdir -p "$dir/sound" "$dir/silent" "$TMPDIR"
    printf 'pcm.!default { type null }\n' > "$dir/sound/.asoundrc"
    HOME="$dir/sound" wineboot -i > "$dir/wineboot.log" 2>&1
    status=$?
    HOME="$dir/sound" wineserver -w
    [ $status -eq 0 ] || cat "$dir/wineboot.log"
    exit $status
    ;;
run)
    home=$1
    program=$2
    shift 2
    args=()
    for a in "$@"; do
        case "$a" in
        /*) args+=("Z:$a") ;;
        *) args+=("$a") ;;
        esac
    done
    log="$dir/$(basename "$program").$$.log"
    HOME="$dir/$home" wine "$program" "${args[@]}" > "$log" 2>&1
    status=$?
    cat "$log"
    rm -f "$log"
    exit $status
    ;;
cleanup)
    [ -d "$WINEPREFIX" ] && wineserver -k
    rm -rf "$dir"
    ;;
*)
    echo "wine.sh: unknown command $command" >&2
    exit 2
    ;;
esac
