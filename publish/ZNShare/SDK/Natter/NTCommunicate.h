// The transport between the app and the chat app: a wire dictionary stored on a pasteboard
// under the app's chat-app id as a binary property list, every item of type "content".
//
// From system version 7 it travels on the general pasteboard as {app id: dictionary}, the media
// bytes inside under "fileData". Such a send replaces what the user had copied, so the user's
// items are kept first and can be put back once the exchange is over
// (restoreKeptGeneralPasteboardItems). Before version 7 it travels on the persistent pasteboard
// "natter_data", which holds one entry per app, with the media bytes raw on "natter_file", the
// one slot the chat app reads.
//
// Reading is taking: the entry read is removed from its pasteboard. Entries of other apps, of
// whatever shape, are left as they were. Every change that depends on what a pasteboard holds
// (a take, a send that keeps the user's items, the put-back) is one step under the pasteboard's
// lock, since the chat app and other processes of this app use the same device pasteboards.
// Failures answer false or null and change nothing. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"

namespace tidora {

class NTCommunicate {
 public:
  NTCommunicate() = delete;

  // The type of every item the transport writes.
  static constexpr std::string_view kContentType = "content";

  static std::string getDataPasteboardName() { return "natter_data"; }
  static std::string getFilePasteboardName() { return "natter_file"; }
  // The named pasteboard, created when missing and made persistent (so the chat app finds it);
  // null when it cannot be had or kept.
  static std::shared_ptr<platform::Pasteboard> getDataPasteboard();
  static std::shared_ptr<platform::Pasteboard> getFilePasteboard();
  static std::shared_ptr<platform::Pasteboard> getDataPasteboardForiOS7Plus();

  // Every app's entry of "natter_data" when its content is a dictionary, else nullopt. Leaves
  // the pasteboard as it is.
  static std::optional<platform::Value::Dictionary> propertyListForAllApp();
  // The dictionary on the general pasteboard, or nullopt. A content that is a property list, of
  // whatever kind, is taken: the item is emptied, or removed when items follow it (the user's,
  // put back while the exchange went on).
  static std::optional<platform::Value::Dictionary> propertyListForAllAppForiOS7Plus();
  // The entry under `appId` in "natter_data", of whatever kind, or nullopt (no app id, none).
  // The entry is removed and the other apps' written back; a content that is a property list
  // but not a dictionary is emptied.
  static std::optional<platform::Value> propertyListForAppID(
      const std::optional<std::string>& appId);
  // The entry under `appId` on the general pasteboard (emptied as propertyListForAllAppForiOS7Plus
  // does), or nullopt.
  static std::optional<platform::Value> propertyListForAppIDForiOS7Plus(
      const std::optional<std::string>& appId);

  // Puts `dictionary` under `appId` in "natter_data" beside the other apps' entries (a content
  // that is no dictionary is replaced). False, changing nothing, without an app id or when the
  // pasteboard cannot be had or written.
  static bool setPropertyList(const platform::Value::Dictionary& dictionary,
                              const std::optional<std::string>& appId);
  // Replaces the general pasteboard by {appId: dictionary}, keeping the user's items first.
  // False, changing nothing, without an app id or when it cannot be written.
  static bool setPropertyListForiOS7Plus(const platform::Value::Dictionary& dictionary,
                                         const std::optional<std::string>& appId);
  // Writes `data` (empty data for none) to "natter_file". False without an app id or when the
  // pasteboard cannot be had or written.
  static bool setFileData(const std::optional<platform::Data>& data,
                          const std::optional<std::string>& appId);
  // The bytes of "natter_file", which is then emptied; nullopt when it holds none. The app id is
  // not looked at: the slot is one for all apps.
  static std::optional<platform::Data> fileDataForAppID(const std::optional<std::string>& appId);

  // Stores `data` under `appId` on the road of the device's system version. False, storing
  // nothing, without a wire object, an app id or a dictionary, or when a pasteboard cannot be
  // written.
  static bool setAppCommunicateData(const std::shared_ptr<NTCommunicateData>& data,
                                    const std::optional<std::string>& appId);
  static bool setAppCommunicateDataForiOS7Plus(const std::shared_ptr<NTCommunicateData>& data,
                                               const std::optional<std::string>& appId);
  // Takes the wire object stored under `appId` from the road of the device's system version,
  // with its media bytes; null when there is none or its entry is not a dictionary.
  static std::shared_ptr<NTCommunicateData> appCommunicateDataForAppID(
      const std::optional<std::string>& appId);
  static std::shared_ptr<NTCommunicateData> appCommunicateDataForAppIDForiOS7Plus(
      const std::optional<std::string>& appId);

  // Puts back the user's items that the last send from system version 7 displaced (only those:
  // not the exchange's items it found), unless the general pasteboard now holds an item of a
  // type other than "content": the user copied something since, or another process put the
  // items back, which stays, and the kept items are forgotten. True when they were
  // put back (and are forgotten); false when none were kept, the user copied since, or the
  // pasteboard cannot be written (they are then kept for the next call).
  static bool restoreKeptGeneralPasteboardItems();
  // Whether a send has kept items that restoreKeptGeneralPasteboardItems would put back.
  static bool hasKeptGeneralPasteboardItems();

  // A send keeps the items it displaces in the device folder too, written and synced before the
  // message replaces them, until they are put back. A run that ended without putting them back
  // (killed, crashed) left them there: this puts them back the way
  // restoreKeptGeneralPasteboardItems does (not over items copied since) and forgets them. Call
  // it only while no other run's exchange can be under way (the caller holds the device's
  // front); it does nothing while this run's own send keeps items.
  enum class EndedRunKeep {
    kNone,         // no run left items behind
    kPutBack,      // they are on the general pasteboard again
    kCopiedSince,  // the user copied since; that stays, and they are forgotten
    kNotPutBack,   // the general pasteboard cannot be written; they stay kept
  };
  static EndedRunKeep putBackItemsOfAnEndedRun();

  // Forgets the kept items (tests).
  static void resetForTesting();

 private:
  // Puts `kept` on the general pasteboard unless it holds items of the user's now, which
  // `copiedSince` then tells; false when it cannot be written.
  static bool putBack(const std::vector<platform::Pasteboard::Item>& kept, bool& copiedSince);
};

}  // namespace tidora
