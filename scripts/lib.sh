# Shared helpers of the run and test scripts. Sourced, not run.

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Wine's loader, and the way the scripts start it (scripts/wine64 says why).
WINE_LOADER=/usr/lib/wine/wine64
WINE64=$TOP/scripts/wine64
HOST_PACKAGES="cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev libpng-dev zlib1g-dev python3"
# fonts-wqy-microhei: a Chinese font, so the program's Chinese texts draw as they do on a Chinese
# Windows (wine-settings.reg names it in place of the system's Chinese fonts) instead of as boxes.
WIN_PACKAGES="g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools wine wine64 xvfb xdotool x11-utils imagemagick fonts-wqy-microhei"

# Installs what is missing; does nothing (and needs no network) when all is there.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    # wine32 makes /usr/bin/wine try the 32-bit loader, which cannot run here.
    if dpkg-query -W -f='${Status}' wine32 2>/dev/null | grep -q "install ok installed"; then
        echo "note: wine32 is installed; the scripts call $WINE_LOADER directly" >&2
    fi
}

# Starts a private X server; sets DISPLAY and XVFB_PID. The server picks a free display number
# itself and reports it once it accepts connections (-displayfd), so there is no guessing which
# numbers are free and no race with another server starting at the same time. $1, if given, is
# the screen (WIDTHxHEIGHTxDEPTH; 1280x1024x24 unless told).
start_xvfb() {
    local dir n="" screen=${1:-1280x1024x24}
    dir=$(mktemp -d /tmp/tavoro-xvfb.XXXXXX) || return 1
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" >/dev/null 2>&1 &
    XVFB_PID=$!
    # End of file before a number means the server died first.
    read -r -t 30 n <"$dir/display" || true
    rm -rf "$dir"
    if ! [[ "$n" =~ ^[0-9]+$ ]]; then
        stop_xvfb
        echo "could not start Xvfb" >&2
        return 1
    fi
    export DISPLAY=:$n
}

# Ends the X server start_xvfb started, if any. Never fails: clean-up code calls it.
stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    local _
    for _ in $(seq 1 50); do
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    return 0
}

# Makes a fresh Wine prefix in $1 with the settings the tests rely on.
make_wine_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINELOADER=$WINE_LOADER
    export WINEDLLOVERRIDES="mscoree=d;appwiz.cpl=d"
    mkdir -p "$WINEPREFIX"
    timeout 120 $WINE64 wineboot -i >/dev/null 2>&1
    timeout 60 /usr/lib/wine/wineserver -w
    local reg="$TOP/scripts/wine-settings.reg"
    timeout 60 $WINE64 regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1
    timeout 60 /usr/lib/wine/wineserver -w
}

winepath_of() { echo "Z:${1//\//\\}"; }

# Ends every process of $WINEPREFIX and waits for its server to go, so the prefix can be
# removed. Never fails: clean-up code calls it.
stop_wine() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    timeout 20 /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
    return 0
}
