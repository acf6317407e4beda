# Sourced by scripts/demo and scripts/replay: builds the Windows deliverables they need and sets
# up the demo's Wine prefix (build/demo/wineprefix, or under $MORVANTIX_BUILD_ROOT): both DLLs
# registered, the device name MorvantixScanner installed with HidBackend virtual.
# In: root (the repository), the targets to build as arguments of demo_stack_setup.
# Out: build, bin, work, wine (an array), wineserver, WINEPREFIX, and winpath and wait_for.
demo_stack_setup() {
  "$root/scripts/setup"
  builds=${MORVANTIX_BUILD_ROOT:-$root/build}
  build=$builds/win64
  echo "$(basename "$0"): building the Windows deliverables"
  . "$root/scripts/lib/windows-builds.sh"
  windows_build "$build" win64 MorvantixOposSO MorvantixScannerControl MorvantixVirtualScanner ScanConsole "$@"
  bin=$build/bin

  work=$builds/demo
  export WINEPREFIX=$work/wineprefix
  export MORVANTIX_BUILD_DIR=$work
  wine=("$root/cmake/wine-run")
  wineserver=/usr/lib/wine/wineserver
  mkdir -p "$work"

  echo "$(basename "$0"): registering the service object and the control object in $WINEPREFIX"
  "${wine[@]}" regsvr32 /s "$(winpath "$bin/MorvantixOposSO.dll")"
  "${wine[@]}" regsvr32 /s "$(winpath "$bin/MorvantixScannerControl.dll")"
  "${wine[@]}" cmd /c "$(winpath "$root/install/add-device.cmd")" MorvantixScanner >/dev/null
  "${wine[@]}" reg add 'HKLM\SOFTWARE\Morvantix\OPOS\Scanner' /v HidBackend /t REG_SZ /d virtual /f >/dev/null
}

winpath() { echo "Z:${1//\//\\}"; }

wait_for() {  # file, text, seconds [, count]: until the file holds count lines (1) with the text
  local deadline=$((SECONDS + $3)) count=${4:-1}
  until [ "$(grep -c "$2" "$1" 2>/dev/null)" -ge "$count" ]; do
    [ $SECONDS -lt $deadline ] || {
      echo "$(basename "$0"): timed out waiting for $count line(s) with '$2' in $1"
      cat "$1"
      return 1
    }
    sleep 0.2
  done
}
