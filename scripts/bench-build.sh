#!/usr/bin/env bash
# Figures of hzl build, printed side by side in one run (a benchmark, not a test):
#   1. the sample pre-installer from the stub, cold (nothing cached), on 2 cores;
#   2. a payload of real files (the codec benchmark's corpus: Windows DLLs, licence
#      texts, message catalogues) at level 9, beside makensis with zlib on the
#      same files (Debian's nsis, installed here for this comparison only; it is
#      a different installer), both on 2 cores;
#   3. a rebuild with --cache after one changed file, beside the cold build;
#   4. peak memory ("Maximum resident set size", the largest of hzl and its
#      packing children) for a 300 MB payload: a 300 MB plain file, and a 300 MB
#      file packed (at level 1, since the level does not change the memory).
#
# Usage: scripts/bench-build.sh [ROOT [LARGE_MB]]   (ROOT: the build root, default BENCH_ROOT or build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-${BENCH_ROOT:-build}}")
large_mb=${2:-300}
hzl=$root/bin/hzl
stub=$root/bin/win32/preinstall-stub.exe
[ -f "$stub" ] || stub=$root/bin/win32/preinstall.exe
payload=$root/win32/payload
for file in "$hzl" "$stub" "$payload/Setup.exe"; do
  [ -e "$file" ] || { echo "bench-build: $file is missing; run scripts/build.sh first" >&2; exit 1; }
done

if ! command -v makensis >/dev/null; then
  echo "bench-build: installing Debian's nsis for the comparison"
  sudo_prefix=""; [ "$(id -u)" -eq 0 ] || sudo_prefix=sudo
  $sudo_prefix apt-get install -y -q nsis >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
two_cores=(taskset -c 0,1)  # the figures the issue asks for are on 2 cores

# Runs a command under /usr/bin/time -v and prints a row: seconds and peak memory.
measure() {
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    echo "bench-build: $label failed" >&2
    exit 1
  }
  awk -v label="$label" '
    /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
    /Maximum resident set size/ { rss = $NF }
    END { printf "%-52s %9.2f %12d\n", label, s, rss }' "$work/time.txt"
}

# A copy of the sample manifest whose row N takes its source from the Nth
# argument (rows without one keep theirs).
manifest_with_sources() {
  awk -v list="$*" 'BEGIN { n = split(list, source, " ") }
    /^Test[0-9]+[ \t]/ { row++; if (row <= n && source[row] != "-") { $4 = source[row] } }
    { print }' resources/sample.manifest
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); stub $(basename "$stub")"
printf "%-52s %9s %12s\n" "" "seconds" "max RSS KiB"

# 1. The sample.
measure "hzl build, sample, -j 2, cold" \
  "${two_cores[@]}" "$hzl" build resources/sample.manifest --payload-dir "$payload" --stub "$stub" -j 2 -o "$work/sample.exe"

# 2. The corpus: packed rows get the DLLs, the catalogues and a licence, the
# setup row a Windows program; plain rows the other licences and a catalogue.
wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
mkdir -p "$work/corpus"
packed=() plain=()
for f in $wine_dlls/{kernel32,advapi32,shlwapi,winmm}.dll /usr/share/locale/de/LC_MESSAGES/{coreutils,dpkg,git,gnupg2}.mo \
         /usr/share/common-licenses/GPL-3; do
  [ -f "$f" ] && packed+=("$f")
done
for f in /usr/share/common-licenses/{Apache-2.0,LGPL-2.1,MPL-2.0,GFDL-1.3,Artistic} /usr/share/locale/de/LC_MESSAGES/tar.mo; do
  [ -f "$f" ] && plain+=("$f")
done
setup=$wine_dlls/notepad.exe; [ -f "$setup" ] || setup=$payload/Setup.exe
if [ ${#packed[@]} -eq 9 ] && [ ${#plain[@]} -eq 6 ]; then
  # The sample's rows in order: 1-4 packed, 5-7 plain, 8-12 packed, 13-14 plain, 15 setup, 16 plain.
  sources=("${packed[@]:0:4}" "${plain[@]:0:3}" "${packed[@]:4:5}" "${plain[@]:3:2}" "$setup" "${plain[5]}")
  manifest_with_sources "${sources[@]}" >"$work/corpus.manifest"
  corpus_bytes=$(cat "${sources[@]}" | wc -c)
  measure "hzl build, corpus ($((corpus_bytes / 1024)) KiB), -l 9 -j 2" \
    "${two_cores[@]}" "$hzl" build "$work/corpus.manifest" --stub "$stub" -l 9 -j 2 -o "$work/corpus.exe"
  {
    echo 'OutFile "'"$work"'/nsis.exe"'
    echo 'SetCompressor zlib'
    echo 'RequestExecutionLevel user'
    echo 'Section'
    echo 'SetOutPath "$TEMP\Inst-Vendra"'
    awk '/^Test[0-9]+[ \t]/ { print $2, $3, $4 }' "$work/corpus.manifest" | while read -r name kind source; do
      if [ "$kind" = packed ]; then echo 'SetCompress auto'; else echo 'SetCompress off'; fi
      echo "File \"/oname=$name\" \"$source\""
    done
    echo 'SectionEnd'
  } >"$work/corpus.nsi"
  measure "makensis, same files, zlib" "${two_cores[@]}" makensis -V1 "$work/corpus.nsi"
  measure "hzl build, corpus, -l 9, one job per core ($(nproc))" \
    "$hzl" build "$work/corpus.manifest" --stub "$stub" -l 9 -f -o "$work/corpus.exe"
  printf "%-52s %9s %12s\n" "  sizes: hzl build / makensis (bytes)" "$(stat -c %s "$work/corpus.exe")" "$(stat -c %s "$work/nsis.exe")"
else
  echo "bench-build: the corpus files are missing (wine32, common-licenses, German catalogues); skipped"
fi

# 3. A rebuild after one changed file, with the cache.
cp -r "$payload" "$work/payload"
measure "hzl build, sample, --cache, cold" \
  "${two_cores[@]}" "$hzl" build resources/sample.manifest --payload-dir "$work/payload" --stub "$stub" -j 2 \
  --cache "$work/cache" -o "$work/cold.exe"
echo "One more line." >>"$work/payload/HintList.txt"
measure "hzl build, sample, --cache, after one changed file" \
  "${two_cores[@]}" "$hzl" build resources/sample.manifest --payload-dir "$work/payload" --stub "$stub" -j 2 \
  --cache "$work/cache" -o "$work/warm.exe"

# 4. 300 MB of payload: plain, then packed.
mkdir -p "$work/large"
cp -r "$payload/." "$work/large/"
head -c $((large_mb << 20)) /dev/urandom >"$work/large/big.bin"
manifest_with_sources - - - - - "$work/large/big.bin" >"$work/large-plain.manifest"
manifest_with_sources "$work/large/big.bin" >"$work/large-packed.manifest"
measure "hzl build, $large_mb MB plain row" \
  "$hzl" build "$work/large-plain.manifest" --payload-dir "$work/large" --stub "$stub" -o "$work/large-plain.exe"
measure "hzl build, $large_mb MB packed row (-l 1)" \
  "$hzl" build "$work/large-packed.manifest" --payload-dir "$work/large" --stub "$stub" -l 1 -o "$work/large-packed.exe"
