# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# veko_header_filter(OUT DIR): sets OUT to a regular expression that matches
# the path of every file under DIR and of no other file, for clang-tidy's
# --header-filter. DIR's own characters are escaped, so that a checkout at
# any path (~/src/veko, a folder with "+" or brackets in its name) filters
# its own headers alone: a pattern such as "src/.*" would also match the
# generated headers of a build tree when the checkout's path holds "src/".
function(veko_header_filter out dir)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" escaped "${dir}/")
  set(${out} "^${escaped}" PARENT_SCOPE)
endfunction()
