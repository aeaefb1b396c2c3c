#!/bin/bash
# A classroom on one machine, for trying a lesson by hand: a teacher computer and two pupil
# computers, each a network namespace with an address of its own on a private subnet, joined by
# a bridge that lives in a fourth namespace (nothing is added to the machine's own network).
# Each computer has its own X display (Xvfb), its own home folder and its own /etc/xdg, so a
# pupils' settings file installed on one computer is seen by that computer alone.
#
#   scripts/lesson-netns.sh up                       make the computers and start their displays
#   scripts/lesson-netns.sh run COMPUTER PROG ARGS   run a program on a computer (in the foreground)
#   scripts/lesson-netns.sh install COMPUTER FILE    install FILE as that computer's /etc/xdg/zeko/zeko.conf
#   scripts/lesson-netns.sh shot COMPUTER FILE.png   a screenshot of that computer's display
#   scripts/lesson-netns.sh info                     the computers, addresses and displays
#   scripts/lesson-netns.sh down                     end every program on them and remove them
#
# COMPUTER is teacher, pupil1 or pupil2. Needs root (ip netns, mount). The computers' files are
# kept under $LESSON_DIR (default /tmp/zeko-lesson); `down` leaves them for a look afterwards,
# and the next `up` finds them again (remove the folder for computers fresh from the box).
# Folders named in $LESSON_READONLY (separated by ':') are read-only for the programs run, so a
# build folder tried from stays as it was (the program then keeps its class folders at home).
set -euo pipefail

dir=${LESSON_DIR:-/tmp/zeko-lesson}
prefix=zkl
lan=${prefix}-lan
subnet=10.77.0
computers=(teacher pupil1 pupil2)
declare -A address=([teacher]=$subnet.1 [pupil1]=$subnet.11 [pupil2]=$subnet.12)
declare -A display=([teacher]=:71 [pupil1]=:72 [pupil2]=:73)

die() {
    echo "lesson-netns: $*" >&2
    exit 1
}

known() {
    [ -n "${address[$1]:-}" ] || die "no computer '$1' (teacher, pupil1, pupil2)"
}

up() {
    ip netns list | grep -qw "$lan" && die "already up (run '$0 down' first)"
    command -v Xvfb > /dev/null || die "Xvfb is missing"
    ip netns add "$lan"
    ip -n "$lan" link set lo up
    ip -n "$lan" link add br0 type bridge
    ip -n "$lan" link set br0 up
    for c in "${computers[@]}"; do
        local ns=$prefix-$c
        ip netns add "$ns"
        ip -n "$ns" link set lo up
        # Both ends are made in the bridge's namespace, then one end moves to the computer.
        ip -n "$lan" link add "$c" type veth peer name eth0
        ip -n "$lan" link set eth0 netns "$ns"
        ip -n "$lan" link set "$c" master br0 up
        ip -n "$ns" addr add "${address[$c]}/24" dev eth0
        ip -n "$ns" link set eth0 up

        mkdir -p "$dir/$c/home" "$dir/$c/run" "$dir/$c/etc-xdg/zeko"
        chmod 700 "$dir/$c/run"
        cp -a /etc/xdg/. "$dir/$c/etc-xdg/"
        # The display's sockets are made inside the namespace, -nolisten tcp keeps it off the net.
        ip netns exec "$ns" setsid Xvfb "${display[$c]}" -screen 0 1280x900x24 -nolisten tcp \
            > "$dir/$c/xvfb.log" 2>&1 < /dev/null &
    done
    for c in "${computers[@]}"; do
        local n=${display[$c]#:}
        for _ in $(seq 50); do
            [ -S "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        [ -S "/tmp/.X11-unix/X$n" ] || die "the display of $c did not start ($dir/$c/xvfb.log)"
    done
    # Every pupil computer must reach the teacher's: a connection to a port nobody listens on
    # is refused by the teacher's computer, where an unreachable one would time out.
    # The bridge's ports may take a moment before they pass anything.
    for c in pupil1 pupil2; do
        local reached=
        for _ in $(seq 10); do
            local answer
            answer=$(ip netns exec "$prefix-$c" timeout 2 bash -c "echo > /dev/tcp/${address[teacher]}/9" 2>&1) || true
            [[ $answer != *refused* ]] || { reached=1 && break; }
            sleep 1
        done
        [ -n "$reached" ] || die "$c does not reach the teacher's computer"
    done
    info
}

info() {
    for c in "${computers[@]}"; do
        printf '%-8s %-12s DISPLAY=%s HOME=%s\n' "$c" "${address[$c]}" "${display[$c]}" "$dir/$c/home"
    done
}

# The program runs in the computer's namespace, with a private mount namespace in which the
# computer's own copy of /etc/xdg stands at /etc/xdg; the environment is made anew.
run() {
    local c=$1
    shift
    known "$c"
    [ $# -gt 0 ] || die "run: no program"
    # shellcheck disable=SC2016 # the inner script expands its own arguments
    exec ip netns exec "$prefix-$c" unshare --mount --propagation private \
        /bin/sh -c 'mount --bind "$0" /etc/xdg || exit 1
            IFS=:; for f in $LESSON_READONLY; do
                [ -z "$f" ] || { mount --bind "$f" "$f" && mount -o remount,bind,ro "$f"; } || exit 1
            done; unset IFS LESSON_READONLY; exec "$@"' "$dir/$c/etc-xdg" \
        env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME="$dir/$c/home" \
        USER=root LANG=C.UTF-8 DISPLAY="${display[$c]}" \
        XDG_RUNTIME_DIR="$dir/$c/run" QT_QPA_PLATFORM=xcb ${ZEKO_BROKER_DIR:+ZEKO_BROKER_DIR="$ZEKO_BROKER_DIR"} \
        "$@"
}

install_conf() {
    known "$1"
    [ -f "$2" ] || die "install: no file '$2'"
    install -D -m 644 "$2" "$dir/$1/etc-xdg/zeko/zeko.conf"
}

shot() {
    known "$1"
    DISPLAY=${display[$1]} import -window root "$2"
}

down() {
    for c in "${computers[@]}"; do
        local ns=$prefix-$c
        if ip netns list | grep -qw "$ns"; then
            # Only the programs started on this computer live in its namespace.
            local pids
            mapfile -t pids < <(ip netns pids "$ns")
            [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2> /dev/null || true
            sleep 0.5
            mapfile -t pids < <(ip netns pids "$ns")
            [ ${#pids[@]} -eq 0 ] || kill -9 "${pids[@]}" 2> /dev/null || true
            ip netns del "$ns"
        fi
    done
    ! ip netns list | grep -qw "$lan" || ip netns del "$lan"
}

[ "$(id -u)" -eq 0 ] || die "needs root"
case ${1:-} in
up) up ;;
run) shift && run "$@" ;;
install) [ $# -eq 3 ] || die "install COMPUTER FILE" && install_conf "$2" "$3" ;;
shot) [ $# -eq 3 ] || die "shot COMPUTER FILE.png" && shot "$2" "$3" ;;
info) info ;;
down) down ;;
*) sed -n '2,20s/^# \{0,1\}//p' "$0" >&2 && exit 2 ;;
esac
