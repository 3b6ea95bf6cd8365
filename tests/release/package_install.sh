#!/usr/bin/env bash
# package_install.sh WORK_DIR PACKAGE_DIR PAYLOAD_DIR REFERENCE_EXE
# The Debian package of hzl, unpacked with dpkg -x into a scratch root, is all
# that hzl build needs: the installed hzl finds the installed stub by itself
# (../share/hzl from its folder) and builds the sample payload (PAYLOAD_DIR, the
# sources the Windows tree made) into a program byte for byte like the Windows
# tree's own (REFERENCE_EXE), twice, from two folders, with relative paths taken
# from the folder it is started in; and a product of its own, with other names,
# with no compiler (nothing but the package) on PATH. hzl manifest --check-stub
# finds the installed stub, and scripts/make-preinstaller.sh, asking it, builds
# the sample on that stub with nothing compiled. Without the stub both commands
# refuse and build writes nothing. The man page, the release check and the
# README's section are there, the section with no path into a checkout; the
# package recommends what signing runs. The man page's first example builds the
# example product of /usr/share/doc/hzl/examples, which the zip carries as well.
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

. "$(dirname "$0")/checks.sh"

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

# hzl manifest --check-stub finds the installed stub.
"$hzl" manifest "$manifest" --check-stub >"$work/check.log" 2>&1 ||
  fail "hzl manifest --check-stub did not find the installed stub: $(cat "$work/check.log")"

# The release script takes the stub hzl finds, and compiles nothing.
mkdir -p "$work/scripted"
scripts/make-preinstaller.sh "$manifest" -o "$work/scripted/preinstall.exe" --payload-dir "$payload" --hzl "$hzl" \
  --build-dir "$work/script-build" >"$work/script.log" 2>&1 || fail "make-preinstaller.sh: $(cat "$work/script.log")"
grep -qF "the stub shipped beside $hzl" "$work/script.log" ||
  fail "make-preinstaller.sh did not take the installed stub: $(cat "$work/script.log")"
[ ! -e "$work/script-build/win32" ] || fail "make-preinstaller.sh built a stub although the installed one serves"
cmp "$work/scripted/preinstall.exe" "$reference" || fail "make-preinstaller.sh built other bytes than the Windows tree ($reference)"

# The man page's first example builds the example product the package carries,
# whose Setup.exe is the one inside; the zip carries the same example.
page=$work/root/usr/share/man/man1/hzl.1.gz
examples=$work/root/usr/share/doc/hzl/examples
example=$(zcat "$page" | sed -n '/^\.SH EXAMPLES$/,/^\.SH /{/^hzl build /{p;q}}' | sed 's/\\-/-/g')
grep -q "^hzl build /usr/share/doc/hzl/examples/example.manifest " <<<"$example" ||
  fail "the man page's first example does not build the example product: $example"
mkdir -p "$work/example"
read -r -a words <<<"${example//\/usr\/share/$work/root/usr/share}"
(cd "$work/example" && "$hzl" "${words[@]:1}") >"$work/example.log" 2>&1 ||
  fail "the man page's first example failed: $(cat "$work/example.log")"
"$hzl" test "$work/example/Example.exe" >"$work/example-test.log" 2>&1 ||
  fail "hzl test of the example's build: $(cat "$work/example-test.log")"
"$hzl" extract -o "$work/example/staged" "$work/example/Example.exe" >/dev/null &&
  cmp -s "$work/example/staged/Setup.exe" "$examples/Setup.exe" ||
  fail "the example's build does not carry the example's Setup.exe"
zips=("$packages"/hzl-*-win32.zip)
zipped=$(cmake -E tar tf "${zips[0]}")
for file in hzl.exe preinstall-stub.exe examples/example.manifest examples/Readme.txt examples/Setup.exe; do
  grep -qx "hzl-[^/]*/$file" <<<"$zipped" || fail "the zip has no $file: $zipped"
  [ "$file" = hzl.exe ] || [ "$file" = preinstall-stub.exe ] || [ -f "$examples/${file#examples/}" ] ||
    fail "the Debian package has no $examples/${file#examples/}"
done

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
"$hzl" manifest "$manifest" --check-stub >"$work/stubless-check.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q '^the stub .*preinstall-stub.exe' "$work/stubless-check.log" ||
  fail "hzl manifest --check-stub without a stub: exit code $status, said: $(cat "$work/stubless-check.log")"
status=0
(cd "$work/first" && "$hzl" build "$manifest" -o Stubless.exe --payload-dir "$payload") >"$work/stubless.log" 2>&1 ||
  status=$?
[ "$status" -eq 2 ] || fail "hzl build without a stub: exit code $status, not 2"
[ ! -e "$work/first/Stubless.exe" ] || fail "hzl build without a stub wrote Stubless.exe"
grep -q 'preinstall-stub.exe' "$work/stubless.log" || fail "the refusal does not name the stub: $(cat "$work/stubless.log")"

# What signing runs is recommended, and the description says why.
recommends=$(dpkg-deb -f "${debs[0]}" Recommends)
[ "$recommends" = "osslsigncode, libengine-pkcs11-openssl" ] || fail "the package recommends \"$recommends\""
description=$(dpkg-deb -f "${debs[0]}" Description)
for name in osslsigncode libengine-pkcs11-openssl; do
  grep -q "$name" <<<"$description" || fail "the package's description does not name $name: $description"
done

gzip -t "$page" && zcat "$page" | grep -q '^\.TH HZL 1 ' || fail "no man page hzl(1) in $page"
zcat "$page" | grep -q '^\.SS build$' || fail "the man page has no section on hzl build"
readme=$work/root/usr/share/doc/hzl/README.md
grep -q '^# hzl: Shipping your own payload$' "$readme" || fail "no README section in the package"
# Written for someone who has only the package: no path into a checkout.
! grep -nE '(^|[ `(\[])(\./)?(scripts|resources|build|tools|packaging|tests)/' "$readme" ||
  fail "the package's README points into a checkout"
"$work/root/usr/share/hzl/verify-release.sh" --help >"$work/verify-help.log" 2>&1 &&
  grep -q '^verify-release.sh SIGNED.exe MANIFEST' "$work/verify-help.log" ||
  fail "the installed verify-release.sh does not answer --help: $(cat "$work/verify-help.log")"

end_checks "the package alone builds the sample, byte for byte as the Windows tree, and a product of its own"
