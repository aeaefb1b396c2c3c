#!/usr/bin/env bash
# Sets up and starts the class server, a Mosquitto broker with the configuration shipped
# beside this script. The password file, the access list and the finished configuration
# live in $ZEKO_BROKER_DIR (default ~/.local/share/zeko-broker), never in the repository.
#
#   zeko-broker.sh passwd [--user NAME] [--password-file FILE]
#       makes the teacher's login (default: your login name); the password is read from
#       the first line of FILE or asked for twice, and is stored only as a hash
#   zeko-broker.sh class N [--password-file FILE]
#       makes the pupils' login of class N (0 to 15), "classNN", the same way; the pupils
#       carry its password in the setting network/class_password
#   zeko-broker.sh roster N ROSTER.csv [--cards CARDS.csv]
#       makes a login for every pupil on the roster of class N (the columns 出席番号 and
#       名前; UTF-8 or Shift_JIS), each with a new password, and writes the logins and
#       passwords to CARDS.csv (出席番号,名前,ログイン,パスワード), readable by you alone:
#       keep it so, print the cards from it and delete it. Runs zeko-classroom --roster.
#   zeko-broker.sh config [--port PORT] [--address ADDRESS]
#       writes the broker configuration and prints its path
#   zeko-broker.sh start  [--port PORT] [--address ADDRESS]
#       writes the configuration and runs mosquitto with it (Ctrl+C ends it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
state=${ZEKO_BROKER_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zeko-broker}

die() { echo "zeko-broker: $*" >&2; exit 2; }

# The password from the first line of a file, or asked twice on the terminal; it is only
# ever held in a shell variable and handed on through a pipe.
read_password() {
    local file=$1 again
    if [ -n "$file" ]; then
        IFS= read -r password < "$file" || [ -n "${password:-}" ] || die "cannot read $file"
        password=${password%$'\r'}
    else
        [ -t 0 ] || die "no terminal: give --password-file FILE"
        IFS= read -r -s -p "Password: " password; echo
        IFS= read -r -s -p "Password again: " again; echo
        [ "$password" = "$again" ] || die "the passwords differ"
    fi
    [ -n "$password" ] || die "the password is empty"
}

# Sets one login in the password file. mosquitto_passwd reads the password twice from its
# input, so it never stands on a command line (printf is a shell builtin); it works on a
# copy that replaces the file at once, and the other logins stay.
set_login() {
    local user=$1 drop=${2:-} fresh
    umask 077
    mkdir -p "$state"
    fresh=$(mktemp "$state/passwd.XXXXXX")
    trap 'rm -f "$fresh"' EXIT
    if [ -f "$state/passwd" ]; then
        cp "$state/passwd" "$fresh"
        if [ -n "$drop" ] && [ "$drop" != "$user" ] && grep -q "^$drop:" "$fresh"; then
            mosquitto_passwd -D "$fresh" "$drop" > /dev/null
        fi
        printf '%s\n%s\n' "$password" "$password" | mosquitto_passwd "$fresh" "$user" > /dev/null
    else
        rm -f "$fresh"
        printf '%s\n%s\n' "$password" "$password" | mosquitto_passwd -c "$fresh" "$user" > /dev/null
    fi
    unset password
    mv "$fresh" "$state/passwd"
    trap - EXIT
}

# Whether any class has a roster: then every pupil has a login of its own, which the broker
# makes the client id and the access list names topics by.
per_pupil() {
    [ -f "$state/passwd" ] && grep -Eq '^c[0-9]{2}n[0-9]{2}:' "$state/passwd"
}

# The access list: the shipped head with the teacher, then one block per class login and per
# pupil login that lets it read its own class and, of any other, only the server's state.
write_acl() {
    local teacher="" line user n other id=%c
    [ -f "$state/teacher" ] && teacher=$(cat "$state/teacher")
    per_pupil && id=%u
    umask 077
    {
        if [ -n "$teacher" ]; then
            sed -e "s|@TEACHER@|$teacher|g" -e "s|@PUPIL_ID@|$id|g" "$here/acl.in"
        else
            sed -e '/^# The teacher/,$d' -e "s|@PUPIL_ID@|$id|g" "$here/acl.in"
        fi
        while IFS=: read -r user line; do
            [[ $user =~ ^class([0-9][0-9])$ ]] || [[ $user =~ ^c([0-9][0-9])n[0-9][0-9]$ ]] || continue
            n=${BASH_REMATCH[1]}
            printf '\n# A pupil of class %s.\nuser %s\n' "$n" "$user"
            printf 'topic read zeko/class/%s/%s\n' "$n" server "$n" network "$n" programs
            # Which class each server serves, for a pupil who chose another class.
            printf 'topic read zeko/class/+/server\n'
            # The pupils' own topics of the head lines, in every other class.
            for other in $(seq -w 0 15); do
                [ "$other" = "$n" ] || printf 'topic deny zeko/class/%s/%s/#\n' \
                    "$other" inbox "$other" pupils "$other" direct "$other" receipts
            done
        done < "$state/passwd"
    } > "$state/acl.new"
    mv "$state/acl.new" "$state/acl"
}

make_passwd() {
    local user password_file="" old=""
    user=$(id -un)
    while [ $# -gt 0 ]; do
        case $1 in
            --user) user=${2:?}; shift 2 ;;
            --password-file) password_file=${2:?}; shift 2 ;;
            *) die "unknown option $1" ;;
        esac
    done
    [[ $user =~ ^[A-Za-z0-9._-]+$ ]] || die "the user name may hold letters, digits, '.', '_' and '-' only"
    [[ $user =~ ^class[0-9][0-9]$ ]] && die "the names classNN belong to the class logins"
    [[ $user =~ ^c[0-9][0-9]n[0-9][0-9]$ ]] && die "the names cNNnNN belong to the pupils' logins"
    read_password "$password_file"
    [ -f "$state/teacher" ] && old=$(cat "$state/teacher")
    set_login "$user" "$old"
    echo "$user" > "$state/teacher"
    write_acl
    echo "zeko-broker: login '$user' written to $state/passwd"
}

make_class() {
    local number=${1:-} password_file="" user
    [ $# -gt 0 ] && shift
    [[ $number =~ ^[0-9]+$ ]] && [ "$((10#$number))" -le 15 ] || die "give a class number 0 to 15: $0 class N"
    while [ $# -gt 0 ]; do
        case $1 in
            --password-file) password_file=${2:?}; shift 2 ;;
            *) die "unknown option $1" ;;
        esac
    done
    user=$(printf 'class%02d' "$((10#$number))")
    read_password "$password_file"
    set_login "$user"
    write_acl
    echo "zeko-broker: login '$user' written to $state/passwd"
}

# The roster is read, and the passwords made, by the class server's own program, which reads
# every encoding a school system writes; it finds the class server's folder through
# ZEKO_BROKER_DIR.
make_roster() {
    local program
    program=${ZEKO_CLASSROOM:-$(command -v zeko-classroom || true)}
    [ -n "$program" ] || program=$here/../../build/tools/zeko-classroom
    [ -x "$program" ] || die "zeko-classroom not found (set ZEKO_CLASSROOM to its path)"
    ZEKO_BROKER_DIR=$state exec "$program" --roster "$@"
}

# The pupils' listener ends this far below the open-file limit the broker inherits from
# this shell: the teacher's socket, the listeners, the state file and the log keep room.
pupil_connections() {
    local limit
    limit=$(ulimit -n)
    [ "$limit" = unlimited ] && limit=65536
    limit=$((limit - 64))
    [ "$limit" -ge 16 ] || limit=16
    echo "$limit"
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
    [ -f "$state/passwd" ] && [ -f "$state/teacher" ] || die "no teacher login yet: run '$0 passwd' first"
    # A socket path much longer than this cannot be bound.
    local socket=$state/teacher.sock
    [ ${#socket} -le 100 ] || die "the folder $state is too long a path for the teacher's socket"
    umask 077
    write_acl
    sed -e "s|@PORT@|$port|g" -e "s|@ADDRESS@|$address|g" -e "s|@STATE_DIR@|$state|g" \
        -e "s|@RUN_USER@|$(id -un)|g" -e "s|@PASSWORD_FILE@|$state/passwd|g" -e "s|@ACL_FILE@|$state/acl|g" \
        -e "s|@PUPIL_CONNECTIONS@|$(pupil_connections)|g" -e "s|@TEACHER_SOCKET@|$socket|g" \
        -e "s|@PER_PUPIL@|$(per_pupil && echo true || echo false)|g" \
        "$here/mosquitto.conf.in" > "$state/mosquitto.conf"
    echo "$state/mosquitto.conf"
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
    passwd) make_passwd "$@" ;;
    class) make_class "$@" ;;
    roster) make_roster "$@" ;;
    config) write_config "$@" ;;
    start)
        conf=$(write_config "$@")
        listen=$(sed -n 's/^listener \([1-9][0-9]*\) \(.*\)$/\2:\1/p' "$conf")
        echo "zeko-broker: the class server listens on $listen (Ctrl+C ends it)"
        echo "zeko-broker: the teacher's console connects through $state/teacher.sock (zeko-classroom --console --local)"
        # Debian puts mosquitto in /usr/sbin, which an ordinary account's PATH leaves out.
        exec "$(command -v mosquitto || echo /usr/sbin/mosquitto)" -c "$conf" ;;
    *) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
