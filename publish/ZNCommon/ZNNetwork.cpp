/*
 * Counts every status except NotReachable as enabled, so cellular is enough.
 */
#include "publish/ZNCommon/ZNNetwork.h"

#include "platform/net/Reachability.h"

namespace tidora {

bool ZNNetwork::isNetEnable() {
  return platform::Reachability::currentReachabilityStatus() !=
         platform::NetworkStatus::NotReachable;
}

}  // namespace tidora
