#!/usr/bin/env bash
# setup.sh [--release]
# Installs the Debian packages that are missing, so that a second run does nothing:
# by default all that the build, the tests and the benchmarks need; with
# --release only what a release machine needs to make a pre-installer with
# scripts/make-preinstaller.sh (hzl for the machine, a stub from source when a
# manifest's names need one, signing), and none of the test toolchain.
set -euo pipefail

release_packages=(
  cmake make g++                                # hzl for this machine
  g++-mingw-w64-i686 binutils-mingw-w64-i686    # stubs built from source
  libssl-dev                                    # libcrypto: hzl's signature and certificate checks
  osslsigncode libengine-pkcs11-openssl         # Authenticode signatures, with keys in a file or a PKCS#11 token
)
tests=(
  pkg-config                                    # host build
  libgtest-dev libgmock-dev googletest          # unit tests
  zlib1g-dev liblzma-dev                        # benchmark baselines
  clang libclang-rt-14-dev                      # fuzzing with sanitizers
  wine wine32:i386                              # running the Windows programs
  xvfb xdotool x11-apps imagemagick             # message boxes: display, OK button, screenshots
  fp-utils                                      # chmcmd, the compiled help file of the sample payload
  openssl                                       # test certificates and the test time-stamp authority
  softhsm2 opensc                               # a real PKCS#11 token for the signing tests, and its tool
  dpkg-dev                                      # dpkg-shlibdeps: the Debian package's dependencies
  xz-utils gzip time                            # benchmark baselines and peak-memory figures
  locales                                       # a Japanese locale: the program on code page 932
)

release=""
case ${1:-} in
  --release) packages=("${release_packages[@]}"); release=yes ;;
  "") packages=("${release_packages[@]}" "${tests[@]}") ;;
  *) echo "usage: scripts/setup.sh [--release]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  if [[ " ${missing[*]} " == *:i386\ * ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -q
  # With recommended packages: Wine and ImageMagick are tested that way.
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
fi

# The tests run the program on code page 932 too: Wine takes its ANSI code page
# from the Unix locale, and ja_JP.UTF-8 gives 932. Listed in locale.gen, so that
# the package's own regeneration keeps it.
if [ -z "$release" ] && ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "setup: generating the locale ja_JP.UTF-8" >&2
  if ! grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${as_root[@]}" locale-gen
fi
