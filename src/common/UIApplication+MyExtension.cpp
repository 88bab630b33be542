/*
 * Sends badge changes through one setter that reads the no-interrupt setting at each call; only
 * clearing goes round it. A decrease is an increase by the negated amount with no lower bound, so
 * 1 less 2 shows -1.
 */
#include "src/common/UIApplication+MyExtension.h"

#include "src/common/AppSetting.h"

namespace tidora {

void setIconBadgeNumber(platform::ui::Application& application, int number) {
  application.setApplicationIconBadgeNumber(CAppSetting::sharedInstance().bNoInterrupt() ? 0
                                                                                          : number);
}

void clearIconBadgeNumber(platform::ui::Application& application) {
  application.setApplicationIconBadgeNumber(0);
}

void increase(platform::ui::Application& application, int amount) {
  setIconBadgeNumber(application, application.applicationIconBadgeNumber() + amount);
}

void decrease(platform::ui::Application& application, int amount) {
  increase(application, -amount);
}

}  // namespace tidora
