#!/usr/bin/env bash
# Runs the tests already built in build/ a second time as an ordinary account, the way a user of
# the project runs them: no root, no sudo, no /run/user folder, a home and a TMPDIR of its own.
# Arguments go on to ctest. Run by root (CI): it makes the account pixoranda-tester when missing
# and starts the tests through setpriv; what the run leaves in /tmp fails it, as in ./test. Run it
# after root's own run of the same build (./test): the account reads the lists of tests that run
# wrote, and cannot write them itself.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$PROJECT_ROOT"

if [ "$(id -u)" -ne 0 ]; then
    echo "Only root can run the tests as another account; as an ordinary user, ./test is that run." >&2
    exit 1
fi
account=pixoranda-tester
id -u "$account" >/dev/null 2>&1 || useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$account"
uid=$(id -u "$account")
gid=$(id -g "$account")
as_account=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)

# The account reads the sources and the build, and writes nothing there. A clone in a folder closed
# to others (root's home) is opened for passing through, not for listing, for the run alone: each
# folder above the project that others cannot pass gets o+x until the script ends.
opened=()
restore_folders() {
    for folder in "${opened[@]}"; do
        chmod o-x "$folder" 2>/dev/null || true
    done
}
folder=$PROJECT_ROOT
while [ "$folder" != / ]; do
    folder=$(dirname "$folder")
    if [ "$(( $(stat -c '%#a' "$folder") & 1 ))" -eq 0 ]; then
        chmod o+x "$folder"
        opened+=("$folder")
    fi
done
if ! "${as_account[@]}" test -r build/CTestTestfile.cmake; then
    restore_folders
    echo "The account $account cannot read $PROJECT_ROOT/build: the project's files must be readable by others." >&2
    exit 1
fi

# Short: the tests make sockets a few levels below TMPDIR.
home=$(mktemp -d "${TMPDIR:-/tmp}/pxuser-XXXXXX")
trap 'rm -rf "$home"; restore_folders' EXIT
mkdir "$home/tmp"
chmod 0700 "$home"

# ctest writes its logs beside the tests it runs, and the build folder is root's: the account runs
# them from a folder of its own that names the build's tests.
mkdir "$home/ctest"
echo "subdirs(\"$PROJECT_ROOT/build\")" >"$home/ctest/CTestTestfile.cmake"
chown -R "$uid:$gid" "$home"
"${as_account[@]}" env -i PATH="$PATH" HOME="$home" TMPDIR="$home/tmp" USER="$account" LOGNAME="$account" \
    TEST_BUS_SERVICES="$PROJECT_ROOT/build/tests/bus-services" \
    LANG="${LANG:-C.UTF-8}" bash -c '
        set -euo pipefail
        source "$1/scripts/common.sh"
        shift
        begin_tmp_check
        status=0
        run_tests "$HOME/ctest" "$@" || status=$?
        end_tmp_check || { [ $status -ne 0 ] || status=1; }
        exit $status' run-as-user "$PROJECT_ROOT" "$@"
