#!/usr/bin/env bash
# Sets up and starts the class server, a Mosquitto broker with the configuration shipped
# beside this script. The password file, the access list and the finished configuration
# live in $ZEKO_BROKER_DIR (default ~/.local/share/zeko-broker), never in the repository.
#
#   zeko-broker.sh passwd [--user NAME] [--password-file FILE]
#       makes the teacher's login (default: your login name); the password is read from
#       the first line of FILE or asked for twice, and is stored only as a hash
#   zeko-broker.sh config [--port PORT] [--address ADDRESS]
#       writes the broker configuration and prints its path
#   zeko-broker.sh start  [--port PORT] [--address ADDRESS]
#       writes the configuration and runs mosquitto with it (Ctrl+C ends it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
state=${ZEKO_BROKER_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zeko-broker}

die() { echo "zeko-broker: $*" >&2; exit 2; }

make_passwd() {
    local user password_file="" password again
    user=$(id -un)
    while [ $# -gt 0 ]; do
        case $1 in
            --user) user=${2:?}; shift 2 ;;
            --password-file) password_file=${2:?}; shift 2 ;;
            *) die "unknown option $1" ;;
        esac
    done
    [[ $user =~ ^[A-Za-z0-9._-]+$ ]] || die "the user name may hold letters, digits, '.', '_' and '-' only"
    if [ -n "$password_file" ]; then
        IFS= read -r password < "$password_file" || [ -n "${password:-}" ] || die "cannot read $password_file"
        password=${password%$'\r'}
    else
        [ -t 0 ] || die "no terminal: give --password-file FILE"
        IFS= read -r -s -p "Password: " password; echo
        IFS= read -r -s -p "Password again: " again; echo
        [ "$password" = "$again" ] || die "the passwords differ"
    fi
    [ -n "$password" ] || die "the password is empty"

    umask 077
    mkdir -p "$state"
    # mosquitto_passwd reads the password twice from its input, so it never stands on a
    # command line (printf is a shell builtin); the new file replaces the old one at once.
    local fresh
    fresh=$(mktemp "$state/passwd.XXXXXX")
    trap 'rm -f "$fresh"' EXIT
    rm -f "$fresh"
    printf '%s\n%s\n' "$password" "$password" | mosquitto_passwd -c "$fresh" "$user" > /dev/null
    unset password again
    mv "$fresh" "$state/passwd"
    trap - EXIT
    sed "s|@TEACHER@|$user|g" "$here/acl.in" > "$state/acl"
    echo "zeko-broker: login '$user' written to $state/passwd"
}

write_config() {
    local port=1883 address=0.0.0.0
    while [ $# -gt 0 ]; do
        case $1 in
            --port) port=${2:?}; shift 2 ;;
            --address) address=${2:?}; shift 2 ;;
            *) die "unknown option $1" ;;
        esac
    done
    [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "bad port $port"
    [[ $address =~ ^[0-9A-Fa-f.:]+$ ]] || die "bad address $address"
    [ -f "$state/passwd" ] && [ -f "$state/acl" ] || die "no teacher login yet: run '$0 passwd' first"
    umask 077
    sed -e "s|@PORT@|$port|g" -e "s|@ADDRESS@|$address|g" \
        -e "s|@RUN_USER@|$(id -un)|g" -e "s|@PASSWORD_FILE@|$state/passwd|g" -e "s|@ACL_FILE@|$state/acl|g" \
        "$here/mosquitto.conf.in" > "$state/mosquitto.conf"
    echo "$state/mosquitto.conf"
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
    passwd) make_passwd "$@" ;;
    config) write_config "$@" ;;
    start)
        conf=$(write_config "$@")
        exec mosquitto -c "$conf" ;;
    *) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
