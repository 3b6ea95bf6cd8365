#!/usr/bin/env bash
# verify-release.sh SIGNED.exe MANIFEST [--payload-dir DIR] [--hzl FILE] [HZL-BUILD-OPTION...]
# Checks that a signed release is the unsigned build of MANIFEST's sources with
# Authenticode signatures added and nothing else, as a third party can, from the
# release and the sources alone:
#   1. hzl test: every signature in SIGNED.exe matches what it signs, every
#      container decodes;
#   2. each file the pre-installer carries (expanded, for the packed rows), once
#      its signature is removed, is its source in DIR byte for byte;
#   3. hzl build of MANIFEST, the signed files of step 2 standing in for their
#      sources and without signing, is SIGNED.exe with its own signature removed,
#      byte for byte.
# Steps 2 and 3 together: removing every signature, inner and outer, gives the
# unsigned build of the same sources. The build must be made as the vendor made
# it: pass the options the vendor gave hzl build (--stub, --version, --icon, -l)
# after the manifest. DIR defaults to the manifest's folder; --hzl FILE is the
# hzl to use (default: $HZL, else hzl on the PATH). Removing signatures takes
# osslsigncode.
# Exit codes: 0 verified; 1 a difference, named on stderr; 2 a faulty command line.
# -h, --help shows this text.
set -euo pipefail

help() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//p}' "$0"; }
usage() {
  sed -n '2s/^# \{0,1\}//p' "$0" >&2
  echo "Try 'verify-release.sh --help'." >&2
  exit 2
}
fail() {
  echo "verify-release: $*" >&2
  exit 1
}

refuse() {
  echo "verify-release: $*" >&2
  exit 2
}

files=() payload_dir="" hzl=${HZL:-hzl} build_options=()
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) help; exit 0 ;;
    --payload-dir|--hzl)
      [ $# -ge 2 ] || usage
      if [ "$1" = --hzl ]; then hzl=$2; else payload_dir=$2; fi
      shift 2 ;;
    -*) build_options+=("$1"); shift ;;
    *)
      if [ ${#files[@]} -lt 2 ]; then files+=("$1"); else build_options+=("$1"); fi
      shift ;;
  esac
done
[ ${#files[@]} -eq 2 ] || usage
signed=${files[0]} manifest=${files[1]}
[ -n "$payload_dir" ] || payload_dir=$(dirname "$manifest")
for file in "$signed" "$manifest"; do
  [ -f "$file" ] || refuse "$file: no such file"
done
[ -d "$payload_dir" ] || refuse "$payload_dir: no such folder"
if [[ $hzl == */* ]]; then
  [ -f "$hzl" ] && [ -x "$hzl" ] || refuse "--hzl $hzl is not a program"
else
  command -v "$hzl" >/dev/null || refuse "$hzl is not on PATH: install the package hzl, or give --hzl FILE"
fi
command -v osslsigncode >/dev/null || refuse "osslsigncode, which removes the signatures, is not on PATH: install the package osslsigncode"

work=$(mktemp -d "${TMPDIR:-/tmp}/verify-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

# True when the PE file carries a certificate table (data directory 4): the
# optional header starts 24 bytes after the PE signature, its directories 96
# (PE32) or 112 (PE32+) bytes later.
u32() { local v; v=$(od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '); echo "${v:-0}"; }
u16() { local v; v=$(od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '); echo "${v:-0}"; }
is_signed() {
  [ "$(head -c2 "$1")" = MZ ] && [ "$(stat -c %s "$1")" -ge 512 ] || return 1
  local pe optional directories
  pe=$(u32 "$1" 60)
  optional=$((pe + 24))
  directories=$((optional + ($(u16 "$1" "$optional") == 523 ? 112 : 96)))
  [ "$(u32 "$1" $((directories + 32)))" != 0 ] 2>/dev/null
}

unsigned_form() {  # FILE OUT: OUT is FILE without its signature, or FILE as it is
  if is_signed "$1"; then
    osslsigncode remove-signature -in "$1" -out "$2" >"$work/remove.log" 2>&1 \
      || fail "$1: its signature cannot be removed: $(tail -n 1 "$work/remove.log")"
  else
    cp "$1" "$2"
  fi
}

"$hzl" test "$signed" >"$work/test.log" 2>&1 || fail "hzl test $signed failed: $(cat "$work/test.log")"
"$hzl" extract -o "$work/extracted" "$signed" >/dev/null

mkdir "$work/signed-payload" "$work/expanded"
rows=0 signatures=0
# The fields of a manifest line into `fields`: blanks separate them, and a field
# in double quotes may hold blanks; false for a quote that is not closed.
split_fields() {
  local rest=$1 field
  fields=()
  while :; do
    rest=${rest#"${rest%%[![:blank:]]*}"}
    [ -n "$rest" ] || return 0
    if [ "${rest:0:1}" = '"' ]; then
      rest=${rest:1}
      case $rest in *'"'*) ;; *) return 1 ;; esac
      field=${rest%%'"'*}
      rest=${rest#*'"'}
    else
      field=${rest%%[[:blank:]]*}
      rest=${rest#"$field"}
    fi
    fields+=("$field")
  done
}

while IFS= read -r line || [ -n "$line" ]; do
  line=${line%$'\r'} line=${line#$'\xef\xbb\xbf'}
  case ${line#"${line%%[![:blank:]]*}"} in ''|'#'*) continue ;; esac
  split_fields "$line" || { echo "verify-release: $manifest: a double quote without its end: $line" >&2; exit 2; }
  # The product's lines come before the rows; hzl build reads them.
  case ${fields[0]} in product|company) [ ${#fields[@]} -eq 2 ] && continue ;; esac
  [ ${#fields[@]} -eq 4 ] || { echo "verify-release: $manifest: a row of four fields expected: $line" >&2; exit 2; }
  resource=${fields[0]} name=${fields[1]} stored=${fields[2]} source=${fields[3]}
  carried=$work/extracted/$name
  [ -f "$carried" ] || fail "$signed carries no $name (row $resource)"
  if [ "$stored" = packed ]; then
    "$hzl" unpack -o "$work/expanded/$name" "$carried" >/dev/null
    carried=$work/expanded/$name
  fi
  # A source the vendor signed already is carried as it is.
  if ! cmp -s "$carried" "$payload_dir/$source"; then
    unsigned_form "$carried" "$work/unsigned-row-$rows"
    cmp -s "$work/unsigned-row-$rows" "$payload_dir/$source" \
      || fail "row $resource ($name): what $signed carries is not $payload_dir/$source once its signature is removed"
    signatures=$((signatures + 1))
  fi
  mkdir -p "$(dirname "$work/signed-payload/$source")"
  cp "$carried" "$work/signed-payload/$source"
  rows=$((rows + 1))
done <"$manifest"

# Under the release's own file name, which its version information names.
mkdir "$work/rebuilt"
rebuilt=$work/rebuilt/$(basename "$signed")
"$hzl" build "$manifest" --payload-dir "$work/signed-payload" -o "$rebuilt" ${build_options[@]+"${build_options[@]}"} \
  >"$work/build.log" 2>&1 || fail "hzl build $manifest failed: $(tail -n 5 "$work/build.log")"
is_signed "$signed" || fail "$signed carries no signature of its own"
unsigned_form "$signed" "$work/unsigned.exe"
cmp -s "$work/unsigned.exe" "$rebuilt" \
  || fail "$signed without its signature is not the build of $manifest: $(cmp "$work/unsigned.exe" "$rebuilt" | head -n 1)"
echo "verified: $signed is the unsigned build of $manifest ($rows rows) with $((signatures + 1)) signatures added"
