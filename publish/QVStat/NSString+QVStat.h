// The statistics library's percent-escaping of record texts: the one escaping that keys and values
// of an upload's form pass through, so the host reads back exactly what was recorded.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

// `text` as UTF-8 bytes with every byte escaped as "%XX" (upper-case hex) except ASCII letters,
// digits and "-", ".", "_", "~". Delimiters ("=", "&", "/", ":", "?", ...) and spaces are escaped
// too, since the text is a value inside a URL. Never fails; safe on any thread.
std::string qvStat_urlEncode(std::string_view text);

}  // namespace tidora
