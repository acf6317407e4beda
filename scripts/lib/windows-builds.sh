# Sourced by the scripts that build Windows programs. The two Windows build trees sit side by
# side under one root (build/win64, build/win32) and find each other there: the 32-bit tests use
# the 64-bit virtual scanner and 64-bit programs.
# In: root (the repository).

windows_toolchain() {  # CONFIG (win64 | win32): the toolchain file
  case $1 in
    win64) echo "$root/cmake/mingw-w64-x86_64.cmake" ;;
    win32) echo "$root/cmake/mingw-w64-i686.cmake" ;;
  esac
}

windows_build() {  # TREE CONFIG TARGET...: configures TREE for CONFIG and builds the targets
  local tree=$1 cfg=$2
  shift 2
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(windows_toolchain "$cfg")" >/dev/null &&
    cmake --build "$tree" -j "${MORVANTIX_JOBS:-$(nproc)}" --target "$@" >/dev/null
}
