#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# but only those that are missing, so that a second run does nothing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config                     # host build
  libgtest-dev libgmock-dev googletest          # unit tests
  zlib1g-dev liblzma-dev                        # benchmark baselines
  clang libclang-rt-14-dev                      # fuzzing with sanitizers
  g++-mingw-w64-i686 binutils-mingw-w64-i686    # the Windows build
  wine wine32:i386                              # running the Windows programs
  xvfb xdotool x11-apps imagemagick             # message boxes: display, OK button, screenshots
  fp-utils                                      # chmcmd, the compiled help file of the sample payload
  osslsigncode openssl                          # Authenticode signatures; test certificates
  xz-utils gzip time                            # benchmark baselines and peak-memory figures
  locales                                       # a Japanese locale: the program on code page 932
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -q
  # With recommended packages: Wine and ImageMagick are tested that way.
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
fi

# Wine takes its ANSI code page from the Unix locale: ja_JP.UTF-8 gives code page
# 932. Listed in locale.gen, so that the package's own regeneration keeps it.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "setup: generating the locale ja_JP.UTF-8" >&2
  if ! grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${as_root[@]}" locale-gen
fi
