// The system's mail composer as the settings screen's feedback opens it: one recipient, a
// subject and a plain body, over a plain screen.
#include <memory>

#include "app/gallery/Gallery.h"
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
}

TIDORA_GALLERY_ENTRY(mailComposer, renderMailComposer);

}  // namespace
