#!/usr/bin/env bash
# Installs what the suite needs when it is missing, then runs all of it: the
# release build's tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzzer, the Windows executable under
# wine, and the packages. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev
                python3 valgrind clang-tidy cppcheck dpkg-dev groff mandoc
                man-db)
windows_packages=(g++-mingw-w64-i686 wine wine32:i386 python3-pefile)

missing() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null |
      grep -q 'install ok installed' || echo "$package"
  done
}

install() {
  local needed
  needed=$(missing "$@")
  [ -n "$needed" ] || return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "cannot install (not root, or no apt-get):" $needed >&2
    return 1
  fi
  # A new architecture's package lists come with the next update.
  case " $needed " in
    *:i386*)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        updated=
      fi
      ;;
  esac
  if [ -z "${updated:-}" ]; then
    apt-get update -q
    updated=1
  fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $needed
}

install "${linux_packages[@]}"

jobs=$(nproc)
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

echo "== release build"
build build -DCMAKE_BUILD_TYPE=Release
(cd build && ctest --output-on-failure -j "$jobs")

echo "== sanitized build and fuzzer"
CC=clang CXX=clang++ build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEKO_SANITIZE=ON
(cd build-asan && ctest --output-on-failure -j "$jobs")

echo "== Windows build under wine"
if install "${windows_packages[@]}"; then
  build build-win --toolchain cmake/mingw-w64-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release
  (cd build-win && ctest --output-on-failure)
  windows_build=build-win
elif [ -n "${CI:-}" ]; then
  echo "FAILED: the Windows toolchain or wine cannot be installed" >&2
  exit 1
else
  cat >&2 <<'WARN'
##########################################################################
# WARNING: the Windows toolchain or wine could not be installed, so the  #
# Windows executable was NOT built or tested. Run as root with apt-get.  #
##########################################################################
WARN
fi

echo "== packages"
bash tests/check_packages.sh build ${windows_build:-}
