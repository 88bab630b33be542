// An exception as the phone's runtime described one to code that reports it: a name, a reason
// and the call stack where it was made, one line per frame in the phone's column layout:
//
//   "3   tidora                              0x000055d0c1a2b3c4 tidora::Foo::bar + 52"
//
// (frame number, image, address, symbol, "+", offset). The first two lines are the capturing
// machinery itself, as on the phone, where they were the raising methods. A symbol carries no
// spaces (argument lists are left out), so the columns split on white space; a frame without a
// symbol shows its image's load address instead.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace platform {

struct Exception {
  std::string name;
  std::string reason;
  std::vector<std::string> callStackSymbols;

  // An exception named `name` with `reason`, its stack taken here.
  static Exception make(std::string name, std::string reason);
  // The exception `error` as one of these, its stack taken here (call it where the exception is
  // caught): a platform::Exception as it was, a std::exception with its type name and what(),
  // anything else as "unknown exception". A null pointer gives an empty name.
  static Exception from(std::exception_ptr error);
};

// The return addresses of the calling thread, innermost first: the first is the address in this
// function's caller to which this call returns, so the caller is frame 0 and its callers follow.
// At most 64 frames. Main or any thread.
std::vector<void*> callStackReturnAddresses();

// The readable name of a C++ type's mangled name ("St13runtime_error" gives
// "std::runtime_error"); the name itself when it does not demangle.
std::string demangledTypeName(const char* mangled);

}  // namespace platform
