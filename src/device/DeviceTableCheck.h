// What a device-model table must hold before the app trusts it: the device information screen
// reads the display name and the facts of a model from it, and borrows the labels of
// "iPhone3,1"'s "default" facts for models it does not know. A downloaded table that lacks any
// of this would leave that screen with "Unknown" rows, so it is turned away and the table in use
// stays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// The model whose "default" facts stand in for models the table does not know.
inline constexpr std::string_view kReferenceDeviceModel = "iPhone3,1";

// True when `table` is a model dictionary the app can use: a dictionary with at least one model;
// every model entry a dictionary with a string "Name" and a dictionary "DeviceInformation" whose
// values are facts dictionaries; every facts dictionary's "CPU" and "Hardware", where present,
// arrays of [label, value] string pairs; and kReferenceDeviceModel with "default" facts.
// Otherwise false, with the first problem found in *why when given. Pure; any thread.
bool isUsableDeviceTable(const platform::Value& table, std::string* why = nullptr);

// The model dictionary in a downloaded table's bytes (a property list), when it is a usable
// table; otherwise nullopt, with the parse error or the first problem in *why when given. Pure;
// any thread.
std::optional<platform::Value> parseDeviceTable(std::span<const uint8_t> bytes,
                                                std::string* why = nullptr);

// The table version that the service's version answer announces: the number "d.v" of a JSON
// object, truncated to a whole number. nullopt for broken text, any other JSON, a missing or
// non-numeric "d.v", or one outside the 32-bit range. Pure; any thread.
std::optional<int32_t> parseDeviceTableVersionReply(std::string_view text);

}  // namespace tidora
