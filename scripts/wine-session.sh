# Sourced by demo.sh and bench-run.sh: a Wine session of their own under a folder
# they name, for running the Windows build.
#   wine_session_start DIR   prefix DIR/prefix (created once with wineboot), TEMP and
#                            TMP of the prefix pointed at DIR/temp, an Xvfb display
#                            and a persistent wineserver; sets STAGING_DIR and
#                            INSTALL_DIR (where the sample setup installs)
#   wine_session_stop        ends the wineserver and the display (also on exit)
#   answer_box TITLE SECONDS waits for a window of that title, presses OK; fails
#                            when none came
#   answer_box_if_shown TITLE  the same without waiting

wine_session_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

wine_session_start() {
  local dir=$1 tool
  for tool in wine wineboot wineserver Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup.sh installs it)" >&2; return 1; }
  done
  mkdir -p "$dir/prefix" "$dir/temp"
  export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  local fifo=$dir/display.fifo
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap wine_session_stop EXIT
  local number
  read -r number <"$fifo"; rm -f "$fifo"
  export DISPLAY=:$number
  wineserver -p30  # kept between the runs, ended by wine_session_stop
  if [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
    echo "Creating the Wine prefix $WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1
  fi
  # GetTempPathA answers from TEMP and TMP, which Wine takes from the registry.
  local temp_windows
  temp_windows=Z:$(realpath "$dir/temp" | tr / '\\')
  wine reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "$temp_windows" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "$temp_windows" /f >/dev/null 2>&1
  STAGING_DIR=$dir/temp/Inst-Vendra
  INSTALL_DIR=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Vendra/Quorvel
}

# Presses OK in the window of that title if one is shown; fails when none is.
answer_box_if_shown() {
  local title=$1 window
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] || return 1
  # Without a window manager nothing has the focus: give it to the box, then press OK.
  while xdotool search --name "^$title\$" >/dev/null 2>&1; do
    xdotool windowfocus --sync "$window" key Return 2>/dev/null || true
    sleep 0.25
  done
}

answer_box() {
  local title=$1 seconds=$2 polls=0
  until answer_box_if_shown "$title"; do
    [ "$polls" -ge $((seconds * 4)) ] && return 1
    sleep 0.25; polls=$((polls + 1))
  done
}
