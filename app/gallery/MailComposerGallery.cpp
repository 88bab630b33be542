// The system's mail composer: as any app fills it (one recipient, a subject and a plain body,
// over a plain screen), and as the settings screen's feedback opens it, dressed for a version-7
// phone (the small black title) and for a version-6 one (the bars' mail background).
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "app/gallery/SettingsGallery.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Window.h"

namespace {

void renderMailComposer(const std::filesystem::path& dir) {
  {
    auto window = tidora::app::galleryWindow(568);
    auto root = std::make_shared<platform::ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto composer = platform::ui::MailComposeViewController::create();
    composer->setToRecipients({"feedback@tidora.invalid"});
    composer->setSubject("Tidora feedback");
    composer->setMessageBody("Device: iPhone5,2\nSystem: 7.1.2\n\nThe reminders work well.");
    root->presentViewController(composer, false);
    platform::RunLoop::main().runFor(0.5);
    tidora::app::writeGalleryPng(*window, dir, "mailComposer.png");
    root->dismissViewControllerAnimated(false);
    window->setRootViewController(nullptr);
  }
  platform::RunLoop::main().runFor(1);

  for (const char* version : {"7.1.2", "6.1.3"}) {
    tidora::app::GallerySettingsSample sample(
        {.language = "zh-Hans", .systemVersion = version, .canSendMail = true});
    sample.screen()->onClickFeature("feedback");
    platform::RunLoop::main().runFor(1);
    tidora::app::writeGalleryPng(sample.window(), dir,
                                 std::string("mailComposer-feedback-") + version[0] + ".png");
    for (const auto& composer : platform::ui::MailComposeViewController::visibleComposers()) {
      composer->finish(platform::ui::MailComposeResult::Cancelled);
    }
    platform::RunLoop::main().runFor(1);
  }
}

TIDORA_GALLERY_ENTRY(mailComposer, renderMailComposer);

}  // namespace
