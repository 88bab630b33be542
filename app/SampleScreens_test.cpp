// The sample screens, the toolkit's (`tidora screenshot`) and the ads' (`tidora ads`), speak one
// language per run: the run's, from the bundle. An English run shows no Chinese or Japanese
// text, and a Chinese or Japanese run no English words, the unit and the app's name aside.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AdSampleScreen.h"
#include "app/Commands.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace tidora::app {
namespace {

// Every label's text under `view`: the titles of bars and buttons are labels too.
void collectTexts(const platform::ui::View& view, std::vector<std::string>& texts) {
  if (const auto* label = dynamic_cast<const platform::ui::Label*>(&view)) {
    if (!label->text().empty()) texts.push_back(label->text());
  }
  for (const auto& subview : view.subviews()) collectTexts(*subview, texts);
}

// Whether the UTF-16 unit `code` is Chinese or Japanese writing: the CJK punctuation, kana,
// ideographs and full-width forms.
bool isEastAsian(char16_t code) {
  return (code >= 0x2E80 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFF00 && code <= 0xFFEF);
}

bool isLatinLetter(char16_t code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// The words of `text` in Latin letters that are not the unit or the app's name.
std::vector<std::string> englishWords(const std::u16string& text) {
  std::vector<std::string> words;
  std::string word;
  const auto end = [&] {
    if (!word.empty() && word != "MB" && word != "Tidora") words.push_back(word);
    word.clear();
  };
  for (const char16_t code : text) {
    if (isLatinLetter(code)) {
      word += static_cast<char>(code);
    } else {
      end();
    }
  }
  end();
  return words;
}

TEST(SampleScreensTest, EachShowsTheRunsLanguageOnly) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);
  const struct {
    const char* name;
    std::shared_ptr<platform::ui::Window> (*show)();
  } screens[] = {
      {"the toolkit's sample screen", [] { return sampleScreen(568); }},
      {"the ads' sample screen",
       [] {
         auto window =
             std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
         AdSampleScreen::showIn(*window);
         window->layoutIfNeeded();
         return window;
       }},
  };
  for (const bool memoryKnown : {true, false}) {
    if (memoryKnown) {
      fake->setMemory(platform::FakeSystemSource::memoryWith(8ull << 30, 2ull << 30));
    } else {
      fake->setMemory(std::nullopt);
    }
    for (const std::string& language : platform::Bundle::supportedLanguages()) {
      platform::Bundle::setLanguage(language);
      for (const auto& screen : screens) {
        SCOPED_TRACE(std::string(screen.name) + " in " + language +
                     (memoryKnown ? "" : ", memory unknown"));
        const auto window = screen.show();
        std::vector<std::string> texts;
        collectTexts(*window, texts);
        EXPECT_GE(texts.size(), 2u);
        for (const std::string& text : texts) {
          const std::u16string codes = platform::toUtf16(text);
          if (language == "en") {
            for (const char16_t code : codes) EXPECT_FALSE(isEastAsian(code)) << text;
          } else {
            EXPECT_EQ(englishWords(codes), std::vector<std::string>()) << text;
          }
        }
        window->setRootViewController(nullptr);
      }
    }
  }
  platform::Bundle::setLanguage("");
  platform::RunLoop::main().runUntil([] { return false; }, 1);
}

}  // namespace
}  // namespace tidora::app
