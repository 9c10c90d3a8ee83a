// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// veko: prints one unsigned 32-bit number in binary, octal, decimal and
// hexadecimal.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>

#include "parse_number.h"
#include "print_conversions.h"
#include "version.h"

#ifdef _WIN32
#include <string>
#endif

namespace {

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kInvalidNumber = 1;
constexpr int kUsageWritten = 2;
constexpr int kOutputFailed = 3;

// Larger than the longest message (checked below, at the help).
constexpr std::size_t kOutputBuffer = 4096;

// On a terminal standard output is line-buffered, which writes a message a
// line at a time, so that runs sharing the terminal cut into each other's
// lines. Fully buffered, each message leaves in the one write of the flush
// that ends it, wherever standard output goes. Called before any output;
// should it fail, the output is the same, only written in more pieces.
void BufferWholeMessages() {
  static_cast<void>(std::setvbuf(stdout, nullptr, _IOFBF, kOutputBuffer));
}

// Each statement ends in std::endl, which flushes, so a failed write shows in
// the stream state here.
int OutputStatus(int status) { return std::cout ? status : kOutputFailed; }

// The usage text, written on its own after a wrong argument count and as
// the start of the help. Its banner is fixed text, whatever the release's
// version, which --version prints.
constexpr char kUsage[] =
    "Veko32 3.1\n\n"
    "Usage:\n  veko <number><base>\n\n"
    "  Converts numbers between binary, octal, decimal,\n"
    "  and hexadecimal using unsigned arithmetic.\n\n"
    "  <bin num>b for binary numbers less than       a 32-bit number\n"
    "  <oct num>o for octal numbers less than        37777777777\n"
    "  <dec num>d for decimal numbers less than      4,294,967,295\n"
    "  <hex num>h for hexadecimal numbers less than  0xFFFFFFFF";

// What --help adds after the usage text. Windows has no manual page; its
// zip carries the README beside veko.exe instead.
#ifdef _WIN32
constexpr char kOptions[] =
    "Options:\n"
    "  -h, --help, /?  print this help\n"
    "  -V, --version   print the name and version\n\n";
constexpr char kMore[] = "README.md, beside veko.exe, says more.";
#else
constexpr char kOptions[] =
    "Options:\n"
    "  -h, --help     print this help\n"
    "  -V, --version  print the name and version\n\n";
constexpr char kMore[] = "The manual page says more: man veko";
#endif
constexpr char kExitStatus[] =
    "Exit status:\n"
    "  0  the conversion, this help or the version was written\n"
    "  1  the number is invalid: \"Invalid number.\" on standard error\n"
    "  2  no argument or more than one: the usage text\n"
    "  3  standard output could not be written\n\n";

// The help is the longest message.
static_assert(sizeof kUsage + sizeof kOptions + sizeof kExitStatus +
                      sizeof kMore <
                  kOutputBuffer,
              "each message must fit the output buffer to leave in one write");

int ShowUsage(int status) {
  std::cout << kUsage << std::endl;
  return OutputStatus(status);
}

// The usage text, then the options, the exit statuses and where to read
// more, all in the one write of the closing flush.
int ShowHelp() {
  std::cout << kUsage << "\n\n"
            << kOptions << kExitStatus << kMore << std::endl;
  return OutputStatus(kSuccess);
}

// The command's name and the release's full version.
int ShowVersion() {
  std::cout << "veko " VEKO_VERSION << std::endl;
  return OutputStatus(kSuccess);
}

// The error stream writes each insertion through, so the line and its line
// feed go in one insertion: one write, which runs sharing a standard error
// cannot cut into.
int ReportInvalid() {
  std::cerr << "Invalid number.\n" << std::flush;
  return kInvalidNumber;
}

int Convert(const char* text) {
  uint32_t value = 0;
  if (ParseNumber(value, text) != 1) return ReportInvalid();
  PrintConversions(std::cout, value);
  return OutputStatus(kSuccess);
}

// The options are matched whole and exactly. No number starts with '-' or
// '/', so none of them takes a number's place.
int Run(const char* argument) {
  for (const char* help : {"--help", "-h"}) {
    if (std::strcmp(argument, help) == 0) return ShowHelp();
  }
  for (const char* version : {"--version", "-V"}) {
    if (std::strcmp(argument, version) == 0) return ShowVersion();
  }
#ifdef _WIN32
  if (std::strcmp(argument, "/?") == 0) return ShowHelp();
#endif
  return Convert(argument);
}

}  // namespace

#ifdef _WIN32
// A narrow main would receive the arguments in the ANSI code page with
// best-fit mapping, turning "∞" into "8" and full-width digits into ASCII
// ones. Reading them as UTF-16 lets anything outside ASCII be rejected.
// cppcheck-suppress constParameter ; the runtime's signature
int wmain(int argc, wchar_t* argv[]) {
  BufferWholeMessages();
  if (argc != 2) return ShowUsage(kUsageWritten);
  std::string text;
  for (const wchar_t* c = argv[1]; *c != L'\0'; ++c) {
    if (*c > 0x7F) return ReportInvalid();
    text += static_cast<char>(*c);
  }
  return Run(text.c_str());
}
#else
int main(int argc, char* argv[]) {
  BufferWholeMessages();
  if (argc != 2) return ShowUsage(kUsageWritten);
  return Run(argv[1]);
}
#endif
