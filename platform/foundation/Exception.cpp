#include "platform/foundation/Exception.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace platform {
namespace {

constexpr int kMaxFrames = 64;

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

// A function's name without its argument list and without spaces, so it stays one column.
std::string symbolColumn(const char* mangled) {
  std::string name = demangle(mangled);
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (name[i] == '(' && depth == 0 && i > 0) {
      name.resize(i);
      break;
    }
  }
  std::erase(name, ' ');
  return name;
}

std::string frameLine(int index, void* address) {
  Dl_info info{};
  std::string image = "???", symbol;
  uintptr_t offset = 0;
  const auto pc = reinterpret_cast<uintptr_t>(address);
  if (dladdr(address, &info) != 0) {
    if (info.dli_fname) {
      image = info.dli_fname;
      image = image.substr(image.rfind('/') + 1);
    }
    if (info.dli_sname) {
      symbol = symbolColumn(info.dli_sname);
      offset = pc - reinterpret_cast<uintptr_t>(info.dli_saddr);
    } else {
      symbol = fmt::format("0x{:x}", reinterpret_cast<uintptr_t>(info.dli_fbase));
      offset = pc - reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
  } else {
    symbol = fmt::format("0x{:x}", pc);
  }
  return fmt::format("{:<4}{:<36}0x{:016x} {} + {}", index, image, pc, symbol, offset);
}

// The index of the frame that returns to `returnAddress` in a backtrace taken by the function
// that `returnAddress` returns from; 0 when it is not found. Frames before it (a sanitizer's
// wrapper of backtrace) are not the caller's concern.
int indexOfReturn(void* const* frames, int count, void* returnAddress) {
  for (int i = 1; i < count; ++i) {
    if (frames[i] == returnAddress) return i;
  }
  return 0;
}

// The stack from this function on: its own frame and its caller's in this file are the two
// lines of machinery. The caller's frame is found by the address this function returns to.
[[gnu::noinline]] std::vector<std::string> captureStack() {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  const int callerIndex = indexOfReturn(frames, count, __builtin_return_address(0));
  const int first = callerIndex > 0 ? callerIndex - 1 : 0;
  std::vector<std::string> lines;
  for (int i = first; i < count; ++i) lines.push_back(frameLine(i - first, frames[i]));
  return lines;
}

}  // namespace

[[gnu::noinline]] std::vector<void*> callStackReturnAddresses() {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  const int first = indexOfReturn(frames, count, __builtin_return_address(0));
  return std::vector<void*>(frames + first, frames + count);
}

std::string demangledTypeName(const char* mangled) {
  return demangle(mangled);
}

[[gnu::noinline]] Exception Exception::make(std::string name, std::string reason) {
  return Exception{std::move(name), std::move(reason), captureStack()};
}

[[gnu::noinline]] Exception Exception::from(std::exception_ptr error) {
  Exception exception;
  exception.callStackSymbols = captureStack();
  if (!error) return exception;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e;
  } catch (const std::exception& e) {
    exception.name = demangle(typeid(e).name());
    exception.reason = e.what();
  } catch (...) {
    exception.name = "unknown exception";
  }
  return exception;
}

}  // namespace platform
