// The app's registration with the chat app: one entry per app in the shared pasteboard
// "natter_register" (a binary property list keyed by chat-app app id), which the chat app reads
// to show who shares with it. Rewritten at every launch; other apps' entries stay as they are.
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class Pasteboard;
}

namespace tidora {

class NTApiRegister {
 public:
  NTApiRegister() = delete;

  // "natter_register".
  static std::string getRegisterPasteboardName();
  // The pasteboard's record parsed, when it is a dictionary; nullopt otherwise (none, not a
  // property list, another kind). Reading leaves the pasteboard as it was.
  static std::optional<platform::Value::Dictionary> getRegisterDictionary(
      const platform::Pasteboard& pasteboard);
  // Where the app's icon is: the bundle's folder and the name that the info dictionary's icon
  // list gives for this screen ("@2x" on a 2x screen), else its single icon file, else
  // "Icon.png" or "Icon@2x.png". nullopt without an info dictionary.
  static std::optional<std::string> getIconString();
  // The app's entry, new: its icon's bytes (the chosen file, else the bundle's "Icon.png"),
  // bundle identifier, name, first launch (kept from `oldAppDictionary`), this launch and app id.
  static platform::Value::Dictionary buildAppDictionary(
      const std::string& appId, const std::optional<platform::Value>& oldAppDictionary);

  static bool registerApp(const std::optional<std::string>& appId);
  // Writes the app's entry. A description of 1 to 1024 characters goes with it; an empty or
  // longer one is left out, and so is one registered before. False without an app id or when
  // the record cannot be written (the old one then stays).
  static bool registerApp(const std::optional<std::string>& appId,
                          const std::optional<std::string>& description);
};

}  // namespace tidora
