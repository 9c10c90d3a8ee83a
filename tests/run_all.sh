#!/usr/bin/env bash
# Runs the whole suite, one build configuration (CMakePresets.json) at a
# time: the release build's tests, the same code under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzzer, the command-line table against
# a libc++ build, the Windows executable under wine, and the packages. Exits
# non-zero on any failure.
#
# First it installs what the suite needs and is missing, when it runs as root
# with apt-get. Otherwise, outside CI, whatever is missing leaves its tests
# out, with a warning; under CI=true every tool must be there.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each part of the suite needs, as Debian packages.
release_packages=(cmake make g++ git python3 libgtest-dev valgrind clang-tidy
                  cppcheck shellcheck pyflakes3 binutils dpkg-dev groff mandoc
                  man-db lintian diffoscope-minimal faketime)
sanitize_packages=(clang libclang-rt-14-dev)
libcxx_packages=(clang libc++-14-dev libc++abi-14-dev)
windows_packages=(g++-mingw-w64-i686 wine wine32:i386 python3-pefile)
# diffoscope recommends hundreds of packages, for formats the release has none
# of.
without_recommends=(diffoscope-minimal)

ci=false
[ "${CI:-}" = true ] && ci=true
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

warn() {
  {
    echo "##########################################################################"
    printf '# WARNING: %s\n' "$@"
    echo "##########################################################################"
  } >&2
}

# Under CI a missing part of the suite is a failure; elsewhere a warning.
left_out() {
  if $ci; then
    echo "FAILED: $1" >&2
    exit 1
  fi
  warn "$1" "Its tests are left out."
}

# Prints the packages of the arguments that are not installed; all of them
# when there is no dpkg to ask.
missing() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null |
      grep -q 'install ok installed' || echo "$package"
  done
}

install_missing() {
  local needed
  needed=$(missing "$@" | sort -u | tr '\n' ' ')
  [ -n "$needed" ] || return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    left_out "not root or no apt-get, so these could not be installed: $needed"
    return 0
  fi
  # A new architecture's package lists come with the update.
  case " $needed " in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 ||
        dpkg --add-architecture i386
      ;;
  esac
  local plain=() lean=() package
  for package in $needed; do
    if [[ " ${without_recommends[*]} " == *" $package "* ]]; then
      lean+=("$package")
    else
      plain+=("$package")
    fi
  done
  apt-get update -q
  export DEBIAN_FRONTEND=noninteractive
  if ! { [ "${#plain[@]}" -eq 0 ] || apt-get install -y -q "${plain[@]}"; } ||
      ! { [ "${#lean[@]}" -eq 0 ] ||
          apt-get install -y -q --no-install-recommends "${lean[@]}"; }; then
    left_out "apt-get could not install some of: $needed"
  fi
}

install_missing "${release_packages[@]}" "${sanitize_packages[@]}" \
  "${libcxx_packages[@]}" "${windows_packages[@]}"

echo "== release build"
cmake --workflow --preset release

echo "== sanitized build and fuzzer"
if command -v clang++ >/dev/null; then
  # Fresh, so that a build directory configured with another compiler cannot
  # leave the fuzzer out.
  cmake --workflow --preset sanitize --fresh
else
  left_out "clang++ was not found, so the sanitized build was NOT run."
fi

echo "== libc++ build"
if echo 'int main() {}' |
    clang++ -stdlib=libc++ -x c++ - -o /dev/null 2>/dev/null; then
  cmake --workflow --preset libcxx
else
  left_out "clang++ with libc++ was not found, so no libc++ build was tested."
fi

echo "== Windows build under wine"
windows_build=()
if command -v i686-w64-mingw32-g++ >/dev/null; then
  cmake --workflow --preset windows
  windows_build=(build-win)
else
  left_out "g++-mingw-w64-i686 was not found, so veko.exe was NOT built."
fi

echo "== packages"
bash tests/check_packages.sh build "${windows_build[@]}"
