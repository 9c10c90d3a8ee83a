#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks the hardening of a linked Linux executable from its ELF headers, as
# far as each applies to its linkage:
# - static-pie: position independent (type DYN) with no interpreter, RELRO
#   with BIND_NOW;
# - static: a fixed-address executable (type EXEC) with RELRO, which has no
#   dynamic section, so nothing is bound at run time;
# - dynamic: position independent with an interpreter, RELRO with BIND_NOW;
# and for all of them a non-executable stack, and the stack protector in each
# object of the project's own code that the linker's MAP names (objects and
# archive members of the build tree): the object calls the protector's
# failure handler, or it has no function the protector guards and
# COMPILE_COMMANDS shows it compiled with the protector on; and no function
# of its source, or of the project's headers it read, opts out
# (no_stack_protector, an optimize attribute or pragma). (The executable
# alone cannot show any of that, since the static C library brings its own
# handler.) The linkage is the one expected (the target list's), not the one
# the build chose, so that a build that lost its static PIE fails.
#
# Usage: check_hardening.sh READELF EXECUTABLE static-pie|static|dynamic
#                           COMPILE_COMMANDS MAP SOURCE_DIR
# shellcheck disable=SC2317 # (its functions are called through check)
set -uo pipefail
readelf=$1
exe=$2
linkage=$3
compile_commands=$4
map=$5
source_dir=$(realpath "$6")
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"

header=$("$readelf" -hW "$exe") || exit 1
segments=$("$readelf" -lW "$exe")
dynamic=$("$readelf" -dW "$exe")

has_segment() { grep -Eq "^ +$1 " <<<"$segments"; }
no_segment() { ! has_segment "$1"; }
bind_now() {
  grep -Eq '\(FLAGS\) +BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic"
}

case $linkage in
  static-pie)
    check "type DYN (position independent)" grep -Eq 'Type: +DYN' <<<"$header"
    check "no interpreter (static)" no_segment INTERP
    check "BIND_NOW" bind_now
    ;;
  static)
    check "type EXEC (static, not position independent)" \
      grep -Eq 'Type: +EXEC' <<<"$header"
    check "no interpreter (static)" no_segment INTERP
    check "no dynamic section, so nothing bound at run time" \
      grep -q 'no dynamic section' <<<"$dynamic"
    ;;
  dynamic)
    check "type DYN (position independent)" grep -Eq 'Type: +DYN' <<<"$header"
    check "an interpreter (dynamic)" has_segment INTERP
    check "BIND_NOW" bind_now
    ;;
  *)
    fail "linkage \"$linkage\": not static-pie, static or dynamic"
    ;;
esac
check "GNU_RELRO segment" has_segment GNU_RELRO
# The flags column of GNU_STACK reads RW, without E.
check "non-executable stack" \
  grep -Eq '^ +GNU_STACK( +0x[0-9a-f]+){5} RW +0x' <<<"$segments"
# compiled OBJECT: the command that compiled OBJECT, as a line "OPTION
# SOURCE": the last of the stack protector's options ("none" if it had
# none) and the source file; "unknown" if no command did.
compiled() {
  python3 - "$compile_commands" "$1" <<'PYTHON'
import json, os, shlex, sys
commands, wanted = sys.argv[1], os.path.realpath(sys.argv[2])
for entry in json.load(open(commands)):
    args = entry.get("arguments") or shlex.split(entry["command"])
    if "-o" not in args:
        continue
    output = os.path.join(entry["directory"], args[args.index("-o") + 1])
    if os.path.realpath(output) == wanted:
        options = [a for a in args
                   if a.startswith(("-fstack-protector", "-fno-stack-protector"))]
        print(options[-1] if options else "none",
              os.path.join(entry["directory"], entry["file"]))
        break
else:
    print("unknown")
PYTHON
}
# opt_outs SOURCE DEPFILE: the lines of SOURCE and of the project's headers
# DEPFILE names where a function opts out of the protector.
opt_outs() {
  { echo "$1"; tr -s '[:space:][=\\=]' '[\n*]' <"$2" 2>/dev/null | grep -F "$source_dir/"; } |
    sort -u | xargs -r grep -nHE \
    'no_stack_protector|optimize *\(|gnu::optimize|pragma +GCC +(optimize|push_options)|stack_protect *\(' \
    2>/dev/null
}
objects=$(map_objects "$map")
check "the map names the project's objects ($(wc -w <<<"$objects"))" test -n "$objects"
for object in $objects; do
  name=$(basename "$object")
  read -r option source <<<"$(compiled "$object")"
  # i386's position-independent code calls __stack_chk_fail_local.
  if "$readelf" -sW "$object" | grep -qE ' UND __stack_chk_fail(_local)?$'; then
    ok "$name: stack protector (calls its failure handler)"
  else
    check "$name: compiled with the stack protector, which guards none of its functions (last option: $option)" \
      grep -qxE -- '-fstack-protector(-strong|-all)?' <<<"$option"
  fi
  found=$(opt_outs "${source:-}" "$object.d")
  check "$name: no function opts out of the protector${found:+ ($found)}" test -z "$found"
done
exit $failed
