// What the engine module and its web-process extension agree on for the resource hook: a hooked
// request of a page is rerouted to kResourceScheme as "<scheme>://hook/<serial>?<escaped URL>",
// and the hooked names reach the extension in kNamesMessage (a string array), or as its
// initialisation data in a web process started later.
#pragma once

namespace platform::ui::webkit {

inline constexpr char kResourceScheme[] = "tidora-resource";
inline constexpr char kNamesMessage[] = "resource-hook-names";
// The extension's folder, beside the engine module: the engine loads every library in it.
inline constexpr char kExtensionFolder[] = "tidora-webextensions";

}  // namespace platform::ui::webkit
