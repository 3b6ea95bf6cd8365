#!/usr/bin/env bash
# manifest_checks.sh WORK_DIR HZL SETUP_EXE [TOOLCHAIN_CHECK]
# Faulty manifests are refused by scripts/make-preinstaller.sh (with the host HZL)
# before anything is built: exit code 2, the fault as MANIFEST:LINE: reason, an
# existing OUT.exe kept as it was (-f allowing to replace it) and no build folder made. Each case below is a
# small manifest over a few files in WORK_DIR, SETUP_EXE (a Windows program) as
# its setup program. Manifests that are fine pass the same check (hzl manifest).
# A signing setup hzl refuses is refused as early, before anything is built.
# With TOOLCHAIN_CHECK (the Windows compiler is there), one faulty manifest is also
# given to the Windows tree's configuration, which must refuse it with the same words.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$1 hzl=$2 setup=$3
toolchain_check=${4:-}
if [ ! -f "$setup" ]; then
  echo "SKIPPED: the Windows build is missing ($setup)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/files"
cp "$setup" "$work/files/setup.exe"
printf 'text\r\n' >"$work/files/readme.txt"
cp "$work/files/readme.txt" "$work/files/read me.txt"
mkdir "$work/files/folder"

. "$(dirname "$0")/checks.sh"

# A manifest of the product (line 1), the setup row (line 2) and the rows given (lines 3 on).
write_manifest() {
  printf 'product Case\nTest1 Setup.ex_ packed setup.exe\n%b' "$1" >"$work/files/case.manifest"
}

# case LINE REASON ROWS: the rows are refused, naming LINE and REASON.
refused() {
  local line=$1 reason=$2 rows=$3
  write_manifest "$rows"
  printf 'an older build' >"$work/OUT.exe"
  rm -rf "$work/build"
  local status=0
  scripts/make-preinstaller.sh "$work/files/case.manifest" -o "$work/OUT.exe" -f --build-dir "$work/build" \
    --hzl "$hzl" >"$work/stdout" 2>"$work/stderr" || status=$?
  local expected="$work/files/case.manifest:$line: "
  [ "$status" -eq 2 ] || fail "exit code $status, not 2, for: $rows"
  grep -qF -- "$expected" "$work/stderr" && grep -qF -- "$reason" "$work/stderr" ||
    fail "no \"$expected...$reason\" for: $rows; said: $(cat "$work/stderr")"
  [ "$(cat "$work/OUT.exe")" = "an older build" ] || fail "OUT.exe was changed for: $rows"
  [ ! -e "$work/build" ] || fail "a build was started for: $rows"
}

# The faulty manifests: the line at fault, words of the reason, the rows after the setup row.
refused 3 "missing.txt: no such file"            'Test2 Readme.txt plain missing.txt\n'
refused 3 "folder: a folder, not a file"         'Test2 Readme.txt plain folder\n'
refused 3 "resource name TEST1 is used twice"    'TEST1 Readme.txt plain readme.txt\n'
refused 4 "file name README.TXT is used twice"   'Test2 Readme.txt plain readme.txt\nTest3 README.TXT plain readme.txt\n'
refused 4 "file name ärger.txt is used twice"    'Test2 ÄRGER.txt plain readme.txt\nTest3 ärger.txt plain readme.txt\n'
refused 3 "STORED is packed or plain, not zip"   'Test2 Readme.txt zip readme.txt\n'
refused 3 "RESOURCE FILE-NAME STORED SOURCE"     'Test2 Readme.txt plain\n'
refused 3 "resource name 2nd is not a letter"    '2nd Readme.txt plain readme.txt\n'
refused 3 "has a folder part"                    'Test2 docs/Readme.txt plain readme.txt\n'
refused 3 "has a folder part"                    'Test2 docs\\Readme.txt plain readme.txt\n'
refused 3 "file name .. names a folder"          'Test2 .. plain readme.txt\n'
refused 3 "holds a character Windows forbids"    'Test2 Read"me.txt plain readme.txt\n'
refused 3 "has a drive or stream part"          'Test2 C:Readme.txt plain readme.txt\n'
refused 3 "Read*.txt holds a character Windows"  'Test2 Read*.txt plain readme.txt\n'
refused 3 "the control byte 0x01"                'Test2 Read\001me.txt plain readme.txt\n'
refused 3 "ends with a dot"                      'Test2 Readme. plain readme.txt\n'
refused 3 "nul.txt is the name of a Windows device" 'Test2 nul.txt plain readme.txt\n'
refused 3 "Com1 is the name of a Windows device" 'Test2 Com1 plain readme.txt\n'
refused 3 "LPT².log is the name of a Windows device" 'Test2 LPT².log plain readme.txt\n'
refused 3 "U+65E5, which is not in the ANSI code page" 'Test2 日本.txt plain readme.txt\n'
refused 3 "not UTF-8 text"                       'Test2 Gr\xfc\xdfe.txt plain readme.txt\n'
refused 3 "holds ;, which the build"             'Test2 a;b.txt plain readme.txt\n'
refused 3 "holds [, which the build"             'Test2 a[b.txt plain readme.txt\n'
refused 3 "holds #, which the build"             'Test2 a#b.txt plain readme.txt\n'
refused 3 "source read\"me.txt holds \""         'Test2 Readme.txt plain read"me.txt\n'
# Quoted names: the quote closed, and Windows' rules inside it.
refused 3 "the double quote at column 7 has no closing one" 'Test2 "Read Me.txt plain readme.txt\n'
refused 3 "ends at column 19 is not followed by a blank" 'Test2 "Read Me.txt"s plain readme.txt\n'
refused 3 "file name Read Me  ends with a dot or a blank" 'Test2 "Read Me " plain readme.txt\n'
refused 3 "file name Read. ends with a dot"        'Test2 "Read." plain readme.txt\n'
refused 3 "file name  is empty"                   'Test2 "" plain readme.txt\n'
# Names a resource script would misread: its keywords, and what its preprocessor defines.
refused 3 "resource name BEGIN is a word the resource compiler" 'BEGIN Readme.txt plain readme.txt\n'
refused 3 "resource name Language"               'Language Readme.txt plain readme.txt\n'
refused 3 "resource name WIN32"                  'WIN32 Readme.txt plain readme.txt\n'
refused 3 "resource name WINNT"                  'WINNT Readme.txt plain readme.txt\n'
refused 3 "resource name RC_INVOKED"             'RC_INVOKED Readme.txt plain readme.txt\n'
# Bytes no manifest holds, and a second Setup.exe beside the one the program writes.
refused 3 "a NUL byte"                           'Test2 Readme.txt plain readme.txt\0\n'
refused 4 "Setup.exe"                            'Test2 Readme.txt plain readme.txt\nTest3 Setup.exe plain readme.txt\n'
# Manifests whose fault is the setup row, the want of rows, or the product line.
printf 'product Case\nTest1 Setup.ex_ plain setup.exe\n' >"$work/files/plain-setup.manifest"
printf 'product Case\n# only a comment\n\n' >"$work/files/empty.manifest"
printf 'product Case\nTest1 Readme.txt plain readme.txt\n' >"$work/files/no-setup.manifest"
printf 'Test1 Setup.ex_ packed setup.exe\n' >"$work/files/no-product.manifest"
printf 'Test1 Setup.ex_ packed setup.exe\nproduct Case\n' >"$work/files/product-after-rows.manifest"
printf 'product Case\nproduct Other\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/product-twice.manifest"
printf 'product My App\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/product-unquoted.manifest"
printf 'product Ven/dra\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/product-slash.manifest"
printf 'product "My App."\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/product-dot.manifest"
printf 'product -App\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/product-start.manifest"
printf 'product Caf\xc3\xa9\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/product-accent.manifest"
printf 'product %s\nTest1 Setup.ex_ packed setup.exe\n' "$(printf 'A%.0s' $(seq 33))" >"$work/files/product-long.manifest"
printf 'product Case\ncompany "Gr\xc3\xbcn AG"\nTest1 Setup.ex_ packed setup.exe\n' >"$work/files/company-accent.manifest"
for pair in 'plain-setup:2:must be packed, not plain' 'empty:1:has no rows' 'no-setup:1:no row gives the setup program' \
  'no-product:1:the manifest names no product: add the line "product NAME" before the rows' \
  'product-after-rows:2:the line product comes before the rows' 'product-twice:2:the product is named twice' \
  'product-unquoted:1:has one name, in double quotes when it holds blanks' \
  'product-slash:1:the product name Ven/dra holds a character other than A-Z, a-z, 0-9, blank and - _ . + ( )' \
  'product-dot:1:ends with a blank or a dot' 'product-start:1:does not start with a letter or a digit' \
  'product-accent:1:holds a character other than' 'product-long:1:is longer than 32 characters' \
  'company-accent:2:the company name Grün AG holds a character outside printable ASCII'; do
  IFS=: read -r name line reason <<<"$pair"
  status=0
  scripts/make-preinstaller.sh "$work/files/$name.manifest" -o "$work/OUT.exe" -f --build-dir "$work/build" \
    --hzl "$hzl" 2>"$work/stderr" >/dev/null || status=$?
  [ "$status" -eq 2 ] && grep -qF "$work/files/$name.manifest:$line: " "$work/stderr" &&
    grep -qF "$reason" "$work/stderr" || fail "$name.manifest: exit code $status, said: $(cat "$work/stderr")"
done

# Manifests that are fine: names Windows and the code page allow, in any case.
printf 'product "Fine (2) v1.0_b+c"\ncompany "Smith & Sons, Inc."\n' >"$work/files/fine.manifest"
printf 'Test1 setup.EX_ packed setup.exe\nTest2 Grüße€.txt plain readme.txt\nExtra_2 a..b~$%%&.txt packed readme.txt\n' \
  >>"$work/files/fine.manifest"
printf 'Test3 "Read Me.txt" plain "read me.txt"\n' >>"$work/files/fine.manifest"
# Written by a Windows editor: a byte order mark and CRLF line ends; UTF-16 with
# its byte order mark, as Notepad's "Unicode" and PowerShell's > write it.
printf '\xef\xbb\xbfproduct Case\r\nTest1 Setup.ex_ packed setup.exe\r\nTest2 Readme.txt plain readme.txt\r\n' \
  >"$work/files/windows-editor.manifest"
{ printf '\xff\xfe'; printf 'product Case\r\nTest1 Setup.ex_ packed setup.exe\r\n' | iconv -f UTF-8 -t UTF-16LE; } \
  >"$work/files/utf16.manifest"
# The rows' stored files, whose digests the table records.
mkdir -p "$work/stored"
for name in setup.EX_ Setup.ex_ 'Grüße€.txt' 'a..b~$%&.txt' 'Read Me.txt' Readme.txt Setup.exe; do
  printf '%s' "$name" >"$work/stored/$name"
done
check() {
  "$hzl" manifest "$1" --payload-dir "$work/files" --table "$work/table.inc" --stored "$work/stored" \
    --payload-table "$work/table.rc"
}
for name in fine windows-editor utf16; do
  check "$work/files/$name.manifest" 2>"$work/stderr" || fail "$name.manifest was refused: $(cat "$work/stderr")"
done
grep -qF '"Test1\tSetup.ex_\tpacked\n"' "$work/table.rc" || fail "utf16.manifest gave the table: $(cat "$work/table.rc")"
"$hzl" manifest "$PWD/resources/sample.manifest" --payload-table "$work/table.rc" \
  2>"$work/stderr" || fail "the sample manifest was refused: $(cat "$work/stderr")"

# A signing setup hzl refuses is refused before anything is built: here a
# certificate for web servers, not for code.
if command -v openssl >/dev/null; then
  write_manifest 'Test2 Readme.txt plain readme.txt\n'
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/web.key" -out "$work/web.crt" -subj /CN=web -days 30 \
    -addext extendedKeyUsage=serverAuth >"$work/openssl.log" 2>&1 || fail "openssl: $(cat "$work/openssl.log")"
  rm -rf "$work/build"
  status=0
  scripts/make-preinstaller.sh "$work/files/case.manifest" -o "$work/Signed.exe" --build-dir "$work/build" \
    --hzl "$hzl" --cert "$work/web.crt" --key "$work/web.key" >"$work/stdout" 2>"$work/stderr" || status=$?
  [ "$status" -eq 2 ] && grep -qF "the certificate $work/web.crt does not allow code signing" "$work/stderr" ||
    fail "a certificate for web servers: exit code $status, said: $(cat "$work/stderr")"
  [ ! -e "$work/build" ] && [ ! -e "$work/Signed.exe" ] || fail "a certificate for web servers: a build was started"
fi

# The build refuses what the script refuses, with the same words.
if [ -n "$toolchain_check" ]; then
  status=0
  cmake -S . -B "$work/win32" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake" \
    -DHZL_EXECUTABLE="$hzl" -DPREINSTALL_MANIFEST="$work/files/no-setup.manifest" \
    >"$work/configure.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] && grep -qF "$work/files/no-setup.manifest:1: no row gives the setup program" "$work/configure.log" ||
    fail "the Windows tree took a manifest without a setup row: $(tail -n 20 "$work/configure.log")"
fi

end_checks "all manifest checks as expected"
