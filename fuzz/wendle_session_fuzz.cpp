// The session-analytics SDK's current-session file: the keyed archive of the session a process
// leaves behind, read at the next start to be sent. Whatever session the reader takes must give
// either no record (its content is damaged) or one that a strict reader of the upload format
// accepts inside a body, and it must archive again into the same session.
#include "fuzz/FuzzSupport.h"
#include "sdk/wendle/WendleSession.h"
#include "tools/peers/WendleCollectorPeer.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto session = tidora::WendleSession::sessionFromArchive(tidora::fuzz::bytesOf(data, size));
  if (!session) return 0;
  // Archiving marks the session as stored in this format, which its record then says.
  const auto archived = session->archivedData();
  check(archived.has_value());
  const auto record = session->dataWithNetworkStatus(2, platform::Date{1});
  if (!record) return 0;
  const auto body = platform::parseWendleUploadBody(
      tidora::WendleSession::bodyWithHeader(tidora::WendleBodyHeader{}, {*record}));
  check(body.ok() && body.sessions.size() == 1);
  const auto again = tidora::WendleSession::sessionFromArchive(*archived);
  check(again != nullptr);
  check(again->dataWithNetworkStatus(2, platform::Date{1}) == record);
  return 0;
}
