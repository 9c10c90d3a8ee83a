// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#ifndef VEKO_PARSE_NUMBER_H_
#define VEKO_PARSE_NUMBER_H_

#include <cstdint>

// Parses one command-line number of the form <digits><suffix>.
//
// The last character names the base: "b" binary (at most 32 digits of 0-1),
// "o" octal (at most 11 digits of 0-7), "h" hexadecimal (at most 8 digits of
// 0-9 and a-f) and "d" decimal (at most 10 digits of 0-9). Letters match in
// either case, compared byte-wise in ASCII whatever the locale. A text whose
// last character is a decimal digit is a plain decimal number of at most 10
// digits, the last one included. A suffix with no digits before it is 0.
// Nothing but those digits may precede the suffix: no sign, space, prefix or
// separator. Leading zeros count against the digit limit.
//
// Only the digit count is bounded. The value is accumulated modulo 2^32, so
// "40000000000o" and "4294967296" both yield 0.
//
// Returns 1 and sets `value` when `text` (non-null, zero-terminated, of any
// length) is a valid number. Returns 0 otherwise; `value` then holds a
// partial result that must not be used.
int ParseNumber(uint32_t& value, const char* text);

#endif  // VEKO_PARSE_NUMBER_H_
