// Mediation classes that take their ads from the ads peer (AdServerPeer), so that a whole
// mediation pass runs locally against the peer's units, each of which plays one way a network
// answers: an ad after a delay, no fill, an error, silence, a refresh that delivers or fails, a
// click. They ask the peer's AdServerPeer::kAdapterAdPath on the "ads" host role for their unit:
//
// - "PeerTestAdapter": an ad network adapter whose unit is its network's "pubid".
// - "PeerOutdatedAdapter": the same adapter registered as written against an older adapter
//   interface, which the SDK must refuse.
// - "PeerCustomEvent": a custom event (banner and interstitial) whose unit is its network's
//   "parameter".
//
// Banners are the unit's HTML in a plain web view of the asked size; an interstitial is the
// unit's HTML in a web view presented full screen, closed by its "Close" link. Errors: a no-fill
// unit answers the adapter's connector with the SDK's no-fill error (domain "diz.irozur.izo",
// code 1), any other failure with kPeerTestAdapterErrorDomain; a custom event fails with the
// custom-event error (VZACustomEventError.h) either way, as custom events do.
//
// Only tests and the app's ads command register them; the app never ships them. Main thread:
// requests go out through the platform's HTTP client and come back on the main loop, delays
// are timers of the main loop (the virtual clock in tests).
#pragma once

#include <string_view>

namespace tidora {

inline constexpr std::string_view kPeerTestAdapterName = "PeerTestAdapter";
inline constexpr std::string_view kPeerOutdatedAdapterName = "PeerOutdatedAdapter";
inline constexpr std::string_view kPeerCustomEventName = "PeerCustomEvent";
// The version text the test adapters give.
inline constexpr std::string_view kPeerTestAdapterVersion = "peer-1";
// The domain of a test adapter's failures other than no fill: code 2 for a failure the unit
// asked for, 3 for a peer that could not be reached or answered something unreadable.
inline constexpr std::string_view kPeerTestAdapterErrorDomain = "peer_test_adapter";
inline constexpr int kPeerTestAdapterUnitErrorCode = 2;
inline constexpr int kPeerTestAdapterPeerErrorCode = 3;

// Registers the three classes with VZAMClassRegistry, replacing earlier registrations of their
// names. Any thread.
void registerPeerTestAdapters();
// Forgets the three names (tests that must leave the registry as they found it).
void unregisterPeerTestAdapters();

}  // namespace tidora
