#!/usr/bin/env bash
# package_install.sh WORK_DIR PACKAGE_DIR PAYLOAD_DIR REFERENCE_EXE
# The Debian package of hzl, unpacked with dpkg -x into a scratch root, is all
# that hzl build needs: the installed hzl finds the installed stub by itself
# (../share/hzl from its folder) and builds the sample payload (PAYLOAD_DIR, the
# sources the Windows tree made) into a program byte for byte like the Windows
# tree's own (REFERENCE_EXE), twice, from two folders, with relative paths taken
# from the folder it is started in; and a product of its own, with other names,
# with no compiler (nothing but the package) on PATH. Without the stub it
# refuses and writes nothing. The man page and the README's section are there.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$1 packages=$2 payload=$3 reference=$4
manifest=$PWD/resources/sample.manifest

shopt -s nullglob
debs=("$packages"/hzl_*.deb)
if [ ${#debs[@]} -eq 0 ] || [ ! -f "$reference" ]; then
  echo "SKIPPED: the Windows build is missing (no $packages/hzl_*.deb or $reference)"
  exit 77
fi
[ ${#debs[@]} -eq 1 ] || { echo "FAILED: more than one package: ${debs[*]}"; exit 1; }

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/first" "$work/second/deeper"
dpkg -x "${debs[0]}" "$work/root"
hzl=$work/root/usr/bin/hzl

help=$("$hzl" --help) || fail "hzl --help exit code $?"
grep -q '^  build MANIFEST -o OUT.exe' <<<"$help" || fail "hzl --help does not name build: $help"

# The same build from two folders, each with a cache of its own.
(cd "$work/first" && "$hzl" build "$manifest" -o preinstall.exe -l 9 --payload-dir "$payload" --cache cache) \
  >"$work/first.log" 2>&1 || fail "hzl build in $work/first: $(cat "$work/first.log")"
(cd "$work/second/deeper" && "$hzl" build "$manifest" -o ../preinstall.exe -l 9 --payload-dir "$payload" --cache cache) \
  >"$work/second.log" 2>&1 || fail "hzl build in $work/second/deeper: $(cat "$work/second.log")"
cmp "$work/first/preinstall.exe" "$work/second/preinstall.exe" || fail "two builds of the sample differ"
cmp "$work/first/preinstall.exe" "$reference" || fail "the installed hzl built other bytes than the Windows tree ($reference)"
grep -q 'Setup.ex_' "$work/first.log" || fail "no summary row for Setup.ex_: $(cat "$work/first.log")"

# A product of its own, from the package alone: PATH holds nothing but its hzl.
own=$work/own
mkdir -p "$own"
cp "$payload/Setup.exe" "$own/setup.exe"
printf 'read me\r\n' >"$own/read me.txt"
printf 'product "Own Product"\nIntro "Read Me.txt" plain "read me.txt"\nGo Setup.ex_ packed setup.exe\n' \
  >"$own/own.manifest"
(cd "$own" && env -i PATH="$work/root/usr/bin" "$hzl" build own.manifest -o Own.exe) >"$work/own.log" 2>&1 ||
  fail "hzl build of a product of its own: $(cat "$work/own.log")"
"$hzl" list "$own/Own.exe" >"$work/own-list.log" 2>&1 &&
  grep -q 'Product:   Own Product, version' "$work/own-list.log" && grep -q 'Intro  *Read Me.txt  *plain' "$work/own-list.log" ||
  fail "the product of its own is not as its manifest says: $(cat "$work/own-list.log")"

# Without the installed stub there is nothing to build from.
rm "$work/root/usr/share/hzl/preinstall-stub.exe"
status=0
(cd "$work/first" && "$hzl" build "$manifest" -o Stubless.exe --payload-dir "$payload") >"$work/stubless.log" 2>&1 ||
  status=$?
[ "$status" -eq 2 ] || fail "hzl build without a stub: exit code $status, not 2"
[ ! -e "$work/first/Stubless.exe" ] || fail "hzl build without a stub wrote Stubless.exe"
grep -q 'preinstall-stub.exe' "$work/stubless.log" || fail "the refusal does not name the stub: $(cat "$work/stubless.log")"

page=$work/root/usr/share/man/man1/hzl.1.gz
gzip -t "$page" && zcat "$page" | grep -q '^\.TH HZL 1 ' || fail "no man page hzl(1) in $page"
zcat "$page" | grep -q '^\.SS build$' || fail "the man page has no section on hzl build"
grep -q '^# hzl: Shipping your own payload$' "$work/root/usr/share/doc/hzl/README.md" ||
  fail "no README section in the package"

[ "$failures" -eq 0 ] && echo "the package alone builds the sample, byte for byte as the Windows tree, and a product of its own"
exit $((failures > 0))
