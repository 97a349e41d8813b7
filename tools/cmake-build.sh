# Sourced by the build, test, run and benchmark scripts: configures a build folder of this
# project and builds in it (Ninja, two jobs; cmake's and the compiler's output on stderr).
# Usage: . tools/cmake-build.sh
#        configure_and_build [--windows] [--keep-going] [--target NAME]... BUILD_DIR [cmake arguments...]
# The folder is configured when it is new (a release build unless the arguments name another
# type) and again whenever cmake arguments are given; otherwise it keeps its settings.
#   --windows     cross-build with mingw-w64 (cmake/mingw-w64.cmake; takes effect in a new folder)
#   --keep-going  builds every target it can past a failure (the status still says it failed)
#   --target      builds that target (several may be named); default: all
configure_and_build() {
  local root build windows=0 keep_going=0 targets=() build_args=()
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  while [ $# -gt 0 ]; do
    case $1 in
      --windows) windows=1 ;;
      --keep-going) keep_going=1 ;;
      --target) targets+=("$2"); shift ;;
      *) break ;;
    esac
    shift
  done
  build=$1
  shift
  if [ ! -f "$build/build.ninja" ]; then
    set -- -DCMAKE_BUILD_TYPE=Release "$@"
    [ "$windows" = 0 ] || set -- -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" "$@"
  fi
  if [ $# -gt 0 ]; then
    cmake -S "$root" -B "$build" -G Ninja "$@" >&2 || return
  fi
  [ ${#targets[@]} -eq 0 ] || build_args+=(--target "${targets[@]}")
  [ "$keep_going" = 0 ] || build_args+=(-- -k 0)
  cmake --build "$build" -j2 "${build_args[@]}" >&2
}
