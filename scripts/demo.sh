#!/usr/bin/env bash
# Runs the sample preinstall.exe of build ROOT (default: build) under Wine, with a
# prefix of its own under ROOT/demo, answers the sample Setup.exe's box, and shows
# what the run did: the staging folder, what Setup.exe installed and the exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
program=$root/bin/win32/preinstall.exe
[ -f "$program" ] || { echo "demo: $program is missing; build it with scripts/build.sh $root" >&2; exit 1; }
. scripts/wine-session.sh
wine_session_start "$root/demo"
rm -rf "$STAGING_DIR" "$INSTALL_DIR"

log=$root/demo/run.log
echo "== wine $program"
set +e
WINEDEBUG=+msgbox wine "$program" >"$log" 2>&1 &
run=$!
# A failure shows the error box before the program ends; a complete run ends
# and the setup program then shows its own box when it has installed.
while kill -0 "$run" 2>/dev/null; do
  answer_box_if_shown "Application Error" && echo "(answered the box \"Application Error\")"
  sleep 0.25
done
wait "$run"
exit_code=$?
set -e
if [ "$exit_code" -eq 0 ]; then
  if answer_box "Quorvel Setup" 60; then
    echo "(answered the box \"Quorvel Setup\")"
  else
    echo "(Setup.exe showed no box within 60 s)"
  fi
fi

echo
echo "== The boxes' texts"
sed -n 's/.*MSGBOX_OnInit L"\(.*\)"$/\1/p' "$log" | sed 's/\\n/\n    /g; s/\\\\/\\/g; s/^/    /'
echo
# Prints "== TITLE FOLDER" and the folder's files with their sizes.
list_folder() {
  echo "== $1 $2"
  if [ -d "$2" ]; then
    find "$2" -maxdepth 1 -type f -printf '%10s  %f\n' | sort -k2
  else
    echo "    (none)"
  fi
}
list_folder "Staging folder" "$STAGING_DIR"
echo
list_folder "Installed by Setup.exe in" "$INSTALL_DIR"
if [ -f "$INSTALL_DIR/install.log" ]; then
  echo
  echo "== $INSTALL_DIR/install.log"
  tr -d '\r' <"$INSTALL_DIR/install.log"
fi
echo
echo "== preinstall.exe exit code: $exit_code"
