// The reminder singleton: it owns the plans and the in-app alarm, keeps the plans file, and turns
// the enabled plans into the app's reminder notifications for the next 14 days. Every change of
// plans, every launch, every return to the foreground and every finished clean ends in
// registerAllNotifications(), which replaces all of the app's reminders with a fresh set while
// the app's other local notifications (keep-open and low-memory reminders) stay scheduled.
//
// A registration runs on the caller's thread, one loop at a time: a request that arrives while
// a loop runs, from any thread, makes that loop run one more pass, so the last change is always
// registered. Each pass hands its reminders to one serial worker, which puts them in place of the
// scheduled reminders; a hand-over that a newer pass has overtaken is skipped, so an older set
// can never replace a newer one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/LocalNotification.h"
#include "src/device/ZNChargePlanManager.h"

namespace platform {
class SerialQueue;
}

namespace tidora {

class ZNChargePlanRingManager;

// Posted on the default centre, with no object, whenever the reminders may have changed.
inline constexpr char kChargePlanChangedNotification[] = "cp.ct";

// One fire time of one plan (a copy, see getNotificationItemsBefore).
struct ZNChargePlanNotifyItem {
  platform::Date time;
  std::shared_ptr<ZNChargePlanItem> plan;
};

class ZNChargePlan {
 public:
  // How far ahead reminders are scheduled, and how many at most.
  static constexpr int kRegistrationDays = 14;
  static constexpr size_t kMaxReminders = 40;
  // At most this many fire times per plan, and in all, are considered per pass.
  static constexpr int kMaxCandidates = 200;
  // The spacing of the repeats createRegisterChargePlanArray builds for one fire time.
  static constexpr double kRepeatSpacingSeconds = 30.0;
  // The plans file's name in Documents.
  static constexpr char kPlansFileName[] = "clean_plan.dat";

  // Runs a hand-over job off the calling thread; jobs must run in the order given.
  using HandOverQueue = std::function<void(std::function<void()>)>;

  // The process's reminder singleton, made on first use (thread-safe) from defaultFile() and
  // never destroyed. Any thread.
  static ZNChargePlan& sharedInstance();
  // Documents/clean_plan.dat of the current sandbox.
  static std::filesystem::path defaultFile();

  // Loads the plans from `fileName`, or the default plans when it cannot be read (nothing is
  // written), and makes the ring manager. `handOver` empty: hand-overs go to a serial worker
  // thread of this object's own. A queue given here must not run jobs after this object is
  // destroyed. Any thread.
  explicit ZNChargePlan(std::filesystem::path fileName, HandOverQueue handOver = {});
  // Waits for the hand-overs already queued to its own worker.
  ~ZNChargePlan();
  ZNChargePlan(const ZNChargePlan&) = delete;
  ZNChargePlan& operator=(const ZNChargePlan&) = delete;

  const std::filesystem::path& fileName() const { return fileName_; }
  // The plans (name spelt so by every caller). Lives as long as this object.
  ZNChargePlanManager& planManger() { return *manager_; }
  // The in-app alarm. Main thread only.
  const std::shared_ptr<ZNChargePlanRingManager>& ringManager() const { return ringManager_; }

  // Registers the reminders: switches off one-shot plans whose time has passed (posting
  // "chargePlanRefreshView" and "cp.ct" on this thread), builds at most kMaxReminders reminders
  // of the enabled plans for the next kRegistrationDays days (none while the global switch is
  // off) and queues the hand-over that puts them in place of the scheduled reminders. Returns
  // when the loop ends; a call that finds a loop running, on any thread, returns at once and
  // that loop runs one more pass for it. An exception thrown by an observer of the
  // announcements ends the loop and reaches the caller; later calls register as usual. Any
  // thread.
  void registerAllNotifications();
  // The same as registerAllNotifications(): the request is never dropped. The name stays for
  // the screens that ask for a registration without caring which thread runs it.
  void asyncRegisterAllNotifications();
  // Blocks until every hand-over queued to the own worker so far has reached the application
  // (for shutdown and tests). Does nothing with a queue given to the constructor. Any thread
  // but the worker's.
  void waitForHandOver();

  // Cancels every scheduled notification of the application whose user info "type" is
  // "alarmClock"; the app's other notifications stay. A hand-over still queued puts reminders
  // back. Any thread.
  void clearAllNotifications();

  // The enabled plans' fire times before `limit` that have not passed, at most `maxCount`, in
  // ascending time; of equal times the plan later in the list comes first (its reminder then
  // carries the sound). Plans without a rule give none. The items hold copies of the plans,
  // all taken at one moment under the manager's lock. Any thread.
  std::vector<ZNChargePlanNotifyItem> getNotificationItemsBefore(platform::Date limit,
                                                                 int maxCount);
  // `repeatTimes` reminders of `plan`, due at `date`, date + 30 s, date + 60 s ...
  // `soundedDates` holds the fire dates that already have a reminder with the sound in this
  // pass: a reminder gets the ring sound only when its date is new there (and adds it).
  std::vector<platform::ui::LocalNotification> createRegisterChargePlanArray(
      const ZNChargePlanItem& plan, platform::Date date, unsigned repeatTimes,
      std::set<platform::Date>& soundedDates) const;
  // One reminder of `plan` due at `date` in the local zone: a randomly chosen body for its
  // kind, its action text, the user info {"type": "alarmClock", "planName", "subtype"}, and the
  // sound by the rule above.
  platform::ui::LocalNotification ZNChargePlanItemToUILocalNotification(
      const ZNChargePlanItem& plan, platform::Date date,
      std::set<platform::Date>& soundedDates) const;

  // The plan a reminder belongs to: null for no notification, for user info that is not a
  // dictionary or whose "type" is not "alarmClock", and for a plan name the manager does not
  // know. Any thread.
  std::shared_ptr<ZNChargePlanItem> getPlanFromNotification(
      const platform::ui::LocalNotification* notification) const;

  // A reminder arrived while the app ran. For a notification of a known plan: `background`
  // (the user opened it) registers again and posts "cp.ct"; otherwise the in-app alarm rings
  // with its body, action, sound and the plan's shake setting, and its end (and the user's
  // close) registers again and posts "cp.ct". In every case "cp.ct" is posted once more at the
  // end. Main thread.
  void applicationDidReceiveLocalNotification(const platform::ui::LocalNotification& notification,
                                              bool background);
  // Every launch, with the reminder that launched the app or null: registers once. No alarm
  // rings at launch. Main thread.
  void applicationFinishLaunchingWithLocalNotification(
      const platform::ui::LocalNotification* notification);

  // Writes the plans file (failures are not reported). Any thread.
  void save();

  // The next fire time within 7 days (of at most 100 considered), or nullopt.
  std::optional<ZNChargePlanNotifyItem> getLatestChargePlan();
  std::optional<platform::Date> getLatestFireTimeDateFromNow();
  // The kind of that next reminder: the storage-clean title for type 1; for type 0 the
  // memory-boost title in Chinese and Japanese, else "Alarm"; "" for other types; nullopt
  // without a next reminder.
  std::optional<std::string> getLatestPlanTypeDescription();
  // True when at least one plan is switched on.
  bool getChargePlanEnable() const;
  // Whether the alarm's sound is playing. Main thread.
  bool isAlarmPlaying() const;

 private:
  // One pass: expiry, the new reminders, and their hand-over.
  void registerOnce();
  // On the worker: the scheduled reminders give way to `reminders`, unless `generation` has
  // been overtaken by a newer pass.
  void handOver(uint64_t generation, const std::vector<platform::ui::LocalNotification>& reminders);
  void postChanged() const;

  const std::filesystem::path fileName_;
  const std::unique_ptr<ZNChargePlanManager> manager_;
  const std::shared_ptr<ZNChargePlanRingManager> ringManager_;
  // The reminders' sound, fixed at creation: the hand-over reads it off the main thread.
  const std::string soundName_;

  std::mutex flagsMutex_;
  bool needRegister_ = false;  // a request waits for the next pass
  bool registering_ = false;   // a loop runs
  std::atomic<uint64_t> generation_{0};

  // What the ring callbacks reach; reset first on destruction so a ring ending then does not
  // call back into a half-destroyed object.
  std::shared_ptr<ZNChargePlan*> self_;
  std::unique_ptr<platform::SerialQueue> worker_;
  HandOverQueue handOverQueue_;
};

}  // namespace tidora
