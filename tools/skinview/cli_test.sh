#!/usr/bin/env bash
# The command lines of skinpack and skinview: results, exit codes and messages.
# usage: cli_test.sh SKINPACK SKINVIEW MANIFEST
set -u
SKINPACK=$1 SKINVIEW=$2 MANIFEST=$3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect RC PATTERN COMMAND...: exit code RC and stderr matching PATTERN (extended regex)
expect() {
    local rc=$1 pattern=$2
    shift 2
    "$@" >"$T/out" 2>"$T/err"
    local got=$?
    [ "$got" -eq "$rc" ] || fail "$* exited $got, expected $rc: $(cat "$T/err")"
    [ -z "$pattern" ] || grep -Eq -- "$pattern" "$T/err" || fail "$*: stderr lacks /$pattern/: $(cat "$T/err")"
}

# A PNG's width, height, bit depth and colour type from its header.
png_header() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(33); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">IIBB", d[16:26]))' "$1"
}

expect 0 '' "$SKINPACK" "$MANIFEST" -o "$T/main.skin" --depfile "$T/main.d"
[ -s "$T/main.skin" ] || fail "no skin written"
grep -q "^$T/main.skin:" "$T/main.d" || fail "depfile does not name the skin"
grep -q "manifest.json" "$T/main.d" || fail "depfile does not name the manifest"
expect 2 'none\.json: cannot open' "$SKINPACK" "$T/none.json" -o "$T/x.skin"
expect 2 'required' "$SKINPACK" "$MANIFEST"
expect 2 'unknown' "$SKINPACK" "$MANIFEST" -o "$T/x.skin" --fast
expect 2 'no/such/dir/x\.skin: cannot write' "$SKINPACK" "$MANIFEST" -o "$T/no/such/dir/x.skin"
printf '{"title": }' >"$T/bad.json"
expect 2 'bad\.json:1:11: ' "$SKINPACK" "$T/bad.json" -o "$T/bad.skin"
[ ! -e "$T/bad.skin" ] || fail "a failed run left an output file"

expect 0 '' "$SKINVIEW" "$T/main.skin" --size 640x420 -o "$T/view.png"
[ "$(png_header "$T/view.png")" = "640 420 8 6" ] || fail "view.png header: $(png_header "$T/view.png")"
expect 0 '' "$SKINVIEW" "$T/main.skin" --size 7x5 --look 0=1 --look 3=5 -o "$T/small.png"
expect 0 '' "$SKINVIEW" "$T/main.skin" --size 1280x840 --dpi 192 -o "$T/dpi.png"
[ "$(png_header "$T/dpi.png")" = "1280 840 8 6" ] || fail "dpi.png header: $(png_header "$T/dpi.png")"
expect 2 '--dpi wants' "$SKINVIEW" "$T/main.skin" --size 64x64 --dpi 12 -o "$T/x.png"
expect 2 '--dpi wants' "$SKINVIEW" "$T/main.skin" --size 64x64 --dpi 1.5 -o "$T/x.png"
[ "$(png_header "$T/small.png")" = "7 5 8 6" ] || fail "small.png header"
expect 2 '--size' "$SKINVIEW" "$T/main.skin" --size 0x420 -o "$T/v.png"
expect 2 '--size' "$SKINVIEW" "$T/main.skin" --size 640 -o "$T/v.png"
expect 2 '--look' "$SKINVIEW" "$T/main.skin" --size 64x42 --look 0=6 -o "$T/v.png"
head -c 30 "$T/main.skin" >"$T/cut.skin"
expect 2 'cut\.skin: .*\(at byte [0-9]+\)' "$SKINVIEW" "$T/cut.skin" --size 64x42 -o "$T/v.png"
expect 2 'none\.skin: cannot open' "$SKINVIEW" "$T/none.skin" --size 64x42 -o "$T/v.png"

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit $((failures > 0))
