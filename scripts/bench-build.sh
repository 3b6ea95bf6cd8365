#!/usr/bin/env bash
# Figures of hzl build, printed side by side in one run (a benchmark, not a test):
#   1. the sample pre-installer from the stub, cold (nothing cached), on 2 cores;
#   2. a payload of real files (the codec benchmark's corpus: Windows DLLs, licence
#      texts, message catalogues) at level 9, beside makensis with zlib and with
#      lzma on the same files (Debian's nsis, installed here for this comparison
#      only; it is a different installer), on 2 cores and with the default jobs;
#      the stub's size beside NSIS's smallest x86 exehead;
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
# The seconds are also left in $work/seconds.txt, for the figures below.
measure() {
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    echo "bench-build: $label failed" >&2
    exit 1
  }
  awk -v label="$label" -v seconds="$work/seconds.txt" '
    /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
    /Maximum resident set size/ { rss = $NF }
    END { printf "%-52s %9.2f %12d\n", label, s, rss; printf "%.2f\n", s > seconds }' "$work/time.txt"
}
seconds() { cat "$work/seconds.txt"; }

# A line for the summary of scripts/bench.sh: what, ours, the peer, our time as
# a share of the peer's.
figure() {
  echo "figure: $1 | $2 s | $3 $4 s | $(awk -v a="$2" -v b="$4" 'BEGIN { printf "%.2fx its time", a / b }')"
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
  hzl_two=$(seconds)
  nsis_script() {  # the same rows for makensis, with compressor $1
    echo 'OutFile "'"$work"'/nsis-'"$1"'.exe"'
    echo "SetCompressor $1"
    echo 'RequestExecutionLevel user'
    echo 'Section'
    echo 'SetOutPath "$TEMP\Inst-Vendra"'
    awk '/^Test[0-9]+[ \t]/ { print $2, $3, $4 }' "$work/corpus.manifest" | while read -r name kind source; do
      if [ "$kind" = packed ]; then echo 'SetCompress auto'; else echo 'SetCompress off'; fi
      echo "File \"/oname=$name\" \"$source\""
    done
    echo 'SectionEnd'
  }
  nsis_script zlib >"$work/corpus-zlib.nsi"
  nsis_script lzma >"$work/corpus-lzma.nsi"
  measure "makensis, same files, zlib, 2 cores" "${two_cores[@]}" makensis -V1 "$work/corpus-zlib.nsi"
  nsis_two=$(seconds)
  measure "makensis, same files, lzma, 2 cores" "${two_cores[@]}" makensis -V1 "$work/corpus-lzma.nsi"
  lzma_two=$(seconds)
  measure "hzl build, corpus, -l 9, one job per core ($(nproc))" \
    "$hzl" build "$work/corpus.manifest" --stub "$stub" -l 9 -f -o "$work/corpus.exe"
  hzl_all=$(seconds)
  measure "makensis, same files, zlib, all cores" makensis -V1 "$work/corpus-zlib.nsi"
  nsis_all=$(seconds)
  figure "hzl build -l 9, corpus, default jobs" "$hzl_all" "makensis zlib" "$nsis_all"
  figure "hzl build -l 9, corpus, -j 2 on 2 cores" "$hzl_two" "makensis zlib" "$nsis_two"
  figure "hzl build -l 9, corpus, -j 2 on 2 cores" "$hzl_two" "makensis lzma" "$lzma_two"
  printf "%-52s %9s %12s %12s\n" "  sizes: hzl build / makensis zlib / lzma (bytes)" "$(stat -c %s "$work/corpus.exe")" \
    "$(stat -c %s "$work/nsis-zlib.exe")" "$(stat -c %s "$work/nsis-lzma.exe")"
else
  echo "bench-build: the corpus files are missing (wine32, common-licenses, German catalogues); skipped"
fi

# The stub beside NSIS's exeheads: the smallest x86 one that Debian's nsis ships.
smallest_head=$(ls -S /usr/share/nsis/Stubs/*-x86-* 2>/dev/null | tail -1)
if [ -n "$smallest_head" ]; then
  stub_size=$(stat -c %s "$stub") head_size=$(stat -c %s "$smallest_head")
  echo "figure: stub $(basename "$stub") | $stub_size B | NSIS exehead $(basename "$smallest_head") $head_size B |" \
    "$(awk -v a="$stub_size" -v b="$head_size" 'BEGIN { printf "%.2fx its size", a / b }')"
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
