# The CMake trees of this project, configured one way for every script that
# builds them (scripts/build.sh, scripts/make-preinstaller.sh, the rebuild test).
# Source it from the project's root folder; CI=true turns warnings into errors.
#   configure_host  DIR BIN_DIR [cmake options...]  Linux: libraries, hzl, tests
#   configure_win32 DIR BIN_DIR HZL [cmake options...]
#                                                   Windows i686, packing with the host HZL
#   configure_fuzz  DIR BIN_DIR [cmake options...]  clang with libFuzzer and sanitizers

trees_werror() { if [ "${CI:-}" = true ]; then echo ON; else echo OFF; fi; }
# The cache keeps folders as given, and the build runs in other folders: absolute ones.
trees_absolute() { realpath -m -- "$1"; }

configure_host() {
  local dir bin; dir=$(trees_absolute "$1") bin=$(trees_absolute "$2"); shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPREINSTALL_WERROR="$(trees_werror)" \
    -DPREINSTALL_BIN_DIR="$bin" "$@" >/dev/null
}

configure_win32() {
  local dir bin hzl; dir=$(trees_absolute "$1") bin=$(trees_absolute "$2") hzl=$(trees_absolute "$3"); shift 3
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel -DPREINSTALL_WERROR="$(trees_werror)" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake" \
    -DPREINSTALL_BIN_DIR="$bin" -DHZL_EXECUTABLE="$hzl" "$@" >/dev/null
}

configure_fuzz() {
  local dir bin; dir=$(trees_absolute "$1") bin=$(trees_absolute "$2"); shift 2
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPREINSTALL_WERROR="$(trees_werror)" -DPREINSTALL_FUZZ=ON -DPREINSTALL_BIN_DIR="$bin" "$@" >/dev/null
}
