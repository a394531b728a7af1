# Shared by ./test, ./run and ./bench. Sourced, not run.

PROJECT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the packages of scripts/packages.txt that are missing; apt-get update runs only when
# something must be installed.
install_packages() {
    local wanted missing=()
    wanted=$(grep -v '^[[:space:]]*#' "$PROJECT_ROOT/scripts/packages.txt" | awk 'NF { print $1 }')
    for package in $wanted; do
        # Some nodejs builds bring npm themselves and conflict with Debian's npm package.
        [ "$package" = npm ] && command -v npm >/dev/null 2>&1 && continue
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo="" command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Missing packages: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Installing them needs root, and sudo is not installed. Run as root (or ask an administrator to run):" >&2
            echo "    $command" >&2
            echo "then start this command again." >&2
            return 1
        fi
        echo "Installing them with sudo, which may ask for your password: only root can install packages." >&2
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR BUILD_TYPE
# PIXORANDA_WARNINGS_AS_ERRORS=ON (as CI sets it) makes every warning fail the build; unset, an
# existing build folder keeps the choice it was configured with.
configure_and_build() {
    local dir="$PROJECT_ROOT/$1" type="$2"
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$PROJECT_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
            ${PIXORANDA_WARNINGS_AS_ERRORS:+-DPIXORANDA_WARNINGS_AS_ERRORS="$PIXORANDA_WARNINGS_AS_ERRORS"}
    elif [ -n "${PIXORANDA_WARNINGS_AS_ERRORS:-}" ]; then
        cmake -S "$PROJECT_ROOT" -B "$dir" -DPIXORANDA_WARNINGS_AS_ERRORS="$PIXORANDA_WARNINGS_AS_ERRORS"
    fi
    # No load limit: with other builds running, a limit kept ninja at one or two jobs while the
    # cores idled. The kernel shares the cores between builds well enough.
    cmake --build "$dir" -j "$(nproc)"
}

# install_desktop_entry EXECUTABLE: offers Pixoranda to the file manager for pictures. A home that
# cannot take the entry (read-only, full, not a folder) only costs that offer: the caller goes on.
install_desktop_entry() {
    if ! "$PROJECT_ROOT/scripts/install-desktop-entry.sh" "$1"; then
        echo "Could not write the desktop entry; Pixoranda starts without it (the file manager will not offer it for pictures)." >&2
    fi
    return 0
}

# start_virtual_display [SCREEN] [session]
# Starts a private Xvfb that picks its own free display number, and a private session bus. The bus
# has a configuration of its own (scripts/test-bus.conf), which starts none of the session services
# the machine has installed (a desktop portal, the accessibility bus launcher): each test starts
# what it needs. With "session" it is a plain session bus that starts them on demand, as a
# desktop's does. Sets DISPLAY and DBUS_SESSION_BUS_ADDRESS; stop_virtual_display kills both by PID.
# TEST_BUS_SERVICES names a folder of service files the build made for the tests' bus (stand-ins,
# never the machine's services): the bus can start those too.
VIRTUAL_PIDS=()
VIRTUAL_BUS_FOLDER=""
RUN_DISPLAY_NUMBER=""
start_virtual_display() {
    local fifo display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${1:-2560x1600x24}" 3>"$display_file" >/dev/null 2>&1 &
    VIRTUAL_PIDS+=($!)
    for _ in $(seq 1 100); do
        [ -s "$display_file" ] && break
        sleep 0.05
    done
    if [ ! -s "$display_file" ]; then
        echo "Xvfb did not start" >&2
        rm -f "$display_file"
        return 1
    fi
    RUN_DISPLAY_NUMBER=$(head -n1 "$display_file")
    export DISPLAY=":$RUN_DISPLAY_NUMBER"
    rm -f "$display_file"
    local bus configuration=(--session)
    if [ "${2:-}" != session ]; then
        VIRTUAL_BUS_FOLDER=$(mktemp -d)
        mkdir "$VIRTUAL_BUS_FOLDER/services"
        if [ -n "${TEST_BUS_SERVICES:-}" ] && [ -d "$TEST_BUS_SERVICES" ]; then
            cp "$TEST_BUS_SERVICES"/*.service "$VIRTUAL_BUS_FOLDER/services/" 2>/dev/null || true
        fi
        sed "s|@SERVICE_DIR@|$VIRTUAL_BUS_FOLDER/services|" "$PROJECT_ROOT/scripts/test-bus.conf" >"$VIRTUAL_BUS_FOLDER/bus.conf"
        configuration=(--config-file="$VIRTUAL_BUS_FOLDER/bus.conf")
    fi
    bus=$(dbus-daemon "${configuration[@]}" --fork --print-address=1 --print-pid=1 --nopidfile)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
    VIRTUAL_PIDS+=($(echo "$bus" | sed -n 2p))
}

# Waits (up to five seconds each) until they have ended: the display removes its lock and socket
# from /tmp on its way out.
stop_virtual_display() {
    for pid in "${VIRTUAL_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${VIRTUAL_PIDS[@]}"; do
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
    done
    VIRTUAL_PIDS=()
    [ -n "$VIRTUAL_BUS_FOLDER" ] && rm -rf "$VIRTUAL_BUS_FOLDER"
    VIRTUAL_BUS_FOLDER=""
}

# run_tests BUILD_DIR [CTEST ARGUMENTS]: the built tests of BUILD_DIR (a path from the project's
# folder, or absolute) on a virtual display of their own, which is stopped before it returns
# ctest's status. Their bus has the build's stand-in services (TEST_BUS_SERVICES, else those of
# BUILD_DIR): the desktop portal's settings, which the application would otherwise read through a
# child process.
run_tests() {
    local dir=$1 status=0
    [[ $dir = /* ]] || dir="$PROJECT_ROOT/$dir"
    shift
    TEST_BUS_SERVICES="${TEST_BUS_SERVICES:-$dir/tests/bus-services}" start_virtual_display
    echo "Test display $DISPLAY"
    ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" "$@" || status=$?
    stop_virtual_display
    return $status
}

# Installs the pinned npm packages the tests run (the agent protocol's official client, the bundle
# format's own tool, the MCP Apps host bridge), each when its lock file changed since the last install.
install_node_packages() {
    local folder
    for folder in "$PROJECT_ROOT/tests/mcp/sdk" "$PROJECT_ROOT/tests/mcp/mcpb" "$PROJECT_ROOT/tests/mcp/apps"; do
        [ -f "$folder/package-lock.json" ] || continue
        if [ ! -f "$folder/node_modules/.package-lock.json" ] || [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
            (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
        fi
    done
}

# begin_tmp_check / end_tmp_check: what a run leaves in /tmp. The run gets a TMPDIR of its own,
# /tmp/pxrun-XXXXXX (a short name: sockets are made a few levels below it). Its tests, the
# application, dconf's writer and the browsers make their scratch folders there, so whatever is
# still in it at the end is the run's and a fault. Beside it, the names the run itself puts straight
# into /tmp are checked: its display's lock and socket. Other names new in /tmp that look like ours
# are listed but not counted, since on a shared machine another run makes them too.
# /tmp/pixoranda-UID is the folder where the application and its helpers meet when there is no
# /run/user/UID; like that folder it is kept.
RUN_TMP_PARENT=""
RUN_TMPDIR=""
RUN_TMP_BEFORE=""
tmp_names_like_ours() {
    find "$RUN_TMP_PARENT" -mindepth 1 -maxdepth 1 -user "$(id -u)" \
        \( -name 'pixoranda-*' -o -name 'org.chromium.*' -o -name '.org.chromium.*' -o -name 'px*-??????' \) \
        ! -name "pixoranda-$(id -u)" ! -name 'pxrun-*' ! -name 'pxuser-*' -print 2>/dev/null | sort
}

begin_tmp_check() {
    RUN_TMP_PARENT=${TMPDIR:-/tmp}
    RUN_TMPDIR=$(mktemp -d "$RUN_TMP_PARENT/pxrun-XXXXXX")
    RUN_TMP_BEFORE=$(tmp_names_like_ours)
    export TMPDIR="$RUN_TMPDIR"
}

# Lists what the run left and fails when there is any. Call it once every process of the run has
# ended (stop_virtual_display waits for the display and the bus).
end_tmp_check() {
    [ -n "$RUN_TMPDIR" ] || return 0
    local left=() display_files=() status=0
    # Qt makes runtime-USER in TMPDIR for every program of the user where XDG_RUNTIME_DIR is not
    # set, and keeps it as the runtime folder it stands in for.
    mapfile -t left < <(cd "$RUN_TMPDIR" && find . -mindepth 1 ! -path "./runtime-$(id -un)" ! -path "./runtime-$(id -un)/*" \
        \( ! -type d -o -empty \) | sed 's|^\./||' | sort)
    # The X server puts these in /tmp whatever TMPDIR says, and removes them as it ends. Another
    # server may have taken the number since ours stopped: what a live server answers on is not
    # a leftover.
    if [ -n "$RUN_DISPLAY_NUMBER" ] && ! xdpyinfo -display ":$RUN_DISPLAY_NUMBER" >/dev/null 2>&1; then
        for file in "/tmp/.X$RUN_DISPLAY_NUMBER-lock" "/tmp/.X11-unix/X$RUN_DISPLAY_NUMBER"; do
            [ -e "$file" ] && display_files+=("$file")
        done
    fi
    if [ ${#left[@]} -gt 0 ] || [ ${#display_files[@]} -gt 0 ]; then
        echo "This run left files in /tmp:" >&2
        for file in "${left[@]}"; do
            echo "    $RUN_TMPDIR/$file" >&2
        done
        for file in "${display_files[@]}"; do
            echo "    $file" >&2
        done
        status=1
    fi
    local new
    new=$(comm -13 <(echo "$RUN_TMP_BEFORE") <(tmp_names_like_ours) | grep -v '^$' || true)
    if [ -n "$new" ]; then
        echo "New in /tmp since the run began, named like this project's files (not counted: another run may have made them):" >&2
        echo "$new" | sed 's/^/    /' >&2
    fi
    export TMPDIR="$RUN_TMP_PARENT"
    rm -rf "$RUN_TMPDIR"
    RUN_TMPDIR=""
    return $status
}
