// The network-identification file on any bytes, asked for the servers of the address on the
// input's first line: the reader never fails, gives only non-empty server texts, and gives
// nothing for bytes that are no property list.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/dnsInfo.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = tidora::fuzz::textOf(data, size);
  const size_t newline = input.find('\n');
  const std::string_view address = input.substr(0, newline);
  const std::string_view file =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  const auto servers = tidora::parseCellularDnsServers(bytes, address);
  for (const std::string& server : servers) check(!server.empty());
  if (!platform::parsePropertyList(bytes)) check(servers.empty());
  return 0;
}
