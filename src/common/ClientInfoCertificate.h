// The DER-encoded X.509 certificate built into the app whose RSA public key seals the client
// information (ZNApp::getClientInfo). Made by tools/clientinfo/make_certificate.sh.
#pragma once

#include <array>
#include <cstdint>

namespace tidora {

extern const std::array<uint8_t, 692> kClientInfoCertificate;

}  // namespace tidora
