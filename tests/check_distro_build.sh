#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Builds an unpacked source tarball as a distribution's packaging does, with
# no preset: CMAKE_BUILD_TYPE=None, CMAKE_INSTALL_PREFIX=/usr, the flags of
# dpkg-buildflags exported, the source tree read-only, and a DESTDIR
# install. Four builds, all at once, cover both generators, both compilers,
# both fortification levels (dpkg-buildflags' own, whose CPPFLAGS CMake
# does not read, and _FORTIFY_SOURCE=3 in CXXFLAGS beside them) and both
# linkages. Each must configure and build without one warning, pass its
# ctest and install veko; the dynamic one's notices must name no library
# linked in, and say that it loads the system's.
#
# Usage: check_distro_build.sh SOURCE_TREE WORK_DIR
set -uo pipefail
tree=$1
work=$2
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"

listing() { (cd "$tree" && find . -printf '%p %s %T@\n' | sort); }
chmod -R a-w "$tree"
before=$(listing)

# distro NAME GENERATOR COMPILER FORTIFY STATIC: one build in the
# background, its output in WORK_DIR/NAME.log.
distro() {
  local dir=$work/$1 generator=$2 compiler=$3 fortify=$4 static=$5
  (
    set -e
    eval "$(dpkg-buildflags --export=sh)"
    if [ "$fortify" = 3 ]; then
      # shellcheck disable=SC2153 # (CPPFLAGS is dpkg-buildflags')
      CXXFLAGS="$CXXFLAGS ${CPPFLAGS/_FORTIFY_SOURCE=2/_FORTIFY_SOURCE=3}"
    fi
    export CXX=$compiler
    cmake -S "$tree" -B "$dir" -G "$generator" -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_INSTALL_PREFIX=/usr -DVEKO_STATIC="$static" >"$dir.build" 2>&1
    cmake --build "$dir" >>"$dir.build" 2>&1
    ctest --test-dir "$dir" --output-on-failure
    DESTDIR=$dir/dest cmake --install "$dir"
  ) >"$dir.log" 2>&1 &
  pids+=("$!")
}
pids=()
names=(ninja-g++ make-clang++-dynamic ninja-clang++-fortify3 make-g++-fortify3)
distro "${names[0]}" Ninja g++ 2 ON
distro "${names[1]}" "Unix Makefiles" clang++ 2 OFF
distro "${names[2]}" Ninja clang++ 3 ON
distro "${names[3]}" "Unix Makefiles" g++ 3 ON
for i in "${!names[@]}"; do
  name=${names[$i]}
  dir=$work/$name
  if ! wait "${pids[$i]}"; then
    cat "$dir.build" "$dir.log"
    fail "distribution build $name: builds and passes ctest"
    continue
  fi
  ok "distribution build $name: builds and passes ctest"
  warnings=$(grep -i 'warning' "$dir.build")
  check "distribution build $name: no warning" test -z "$warnings"
  [ -z "$warnings" ] || echo "$warnings"
  check "distribution build $name: DESTDIR install runs" \
    test "$("$dir/dest/usr/bin/veko" 377o)" = "$expected_report"
  [[ $name == *-dynamic ]] || continue
  check "distribution build $name: loads libstdc++.so.6" \
    grep -q 'NEEDED.*libstdc++\.so\.6' <<<"$(readelf -dW "$dir/dest/usr/bin/veko")"
  copyright=$dir/dest/usr/share/doc/veko/copyright
  check "distribution build $name: NOTICE and copyright name no library linked in, NOTICE what it loads" \
    test -z "$(grep -E 'libstdc|libgcc|glibc' "$dir/NOTICE" "$copyright")" -a \
    -n "$(grep "loads the system's C++ runtime" "$dir/NOTICE")"
done
check "distribution builds: the source tree unchanged" \
  test "$(listing)" = "$before"
chmod -R u+w "$tree"
exit $failed
