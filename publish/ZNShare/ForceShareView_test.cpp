// The milestone card: what it shows for each type and language, what its channel buttons post,
// how its icons jump in and how back takes it away.
#include "publish/ZNShare/ForceShareView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/ViewTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Rect;

// One notification a channel button posted.
struct CardPost {
  std::string name;
  platform::Value userInfo;
};

// Shared ground for the card tests: puts cards into the test window, presses their channel buttons
// and collects what they post. The interface language is global state that the card reads while it
// is built and filled, so a test sets the language before it calls showCard().
class ForceShareCardTest : public platform::ui::testing::ViewTest {
 protected:
  void TearDown() override {
    // The language outlives a single test, so it is put back here; otherwise the tests that run
    // next would start in the language this one chose.
    platform::Bundle::setLanguage(savedLanguage_);
    ViewTest::TearDown();
  }

  // A card of 320 x `height` for `type` in the window, as the presenter leaves it once slid in.
  std::shared_ptr<ForceShareView> showCard(int type, double height = 568) {
    auto card = ForceShareView::create(Rect::make(0, 0, 320, height));
    // Filled before it joins the window, so it never stands there in its unfilled state. The
    // window then holds a reference too, which is why tests call removeFromSuperview() when they
    // are done with a card.
    card->updateDisplay(type);
    window_->addSubview(card);
    return card;
  }

  // Records both card notifications while the test lives.
  void recordPosts() {
    // Listening to both names lets a test notice a post under the wrong function's name as well as
    // a missing one. The null object accepts posts from any sender.
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {ForceShareView::kStorageCleanNotification, ForceShareView::kMemoryBoostNotification}) {
      // The observer tokens are kept in the fixture, so the subscriptions last beyond this call
      // and through the rest of the test.
      tokens_.push_back(center.addObserver(name, nullptr, [this](const platform::Notification& n) {
        posts_.push_back({n.name, n.userInfo});
      }));
    }
  }

  static void press(ForceShareButtonView& button) {
    // The event goes straight to the icon button, without a touch being located on screen, so a
    // hidden button can be pressed as well.
    button.iconButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  }

  static int visibleStars(const ForceShareView& card) {
    int shown = 0;
    for (int k = 1; k <= 5; ++k) {
      if (!card.topStarView(k)->isHidden()) {
        // Also checks that the stars fill from the first without a gap: with stars 1 and 3
        // showing, k = 3 finds shown at 1 where 2 is expected.
        EXPECT_EQ(shown, k - 1) << "star " << k << " shows after a hidden one";
        ++shown;
      }
    }
    return shown;
  }

  static bool samePicture(const std::shared_ptr<platform::ui::Image>& shown, const char* name) {
    const auto bundled = platform::ui::Image::named(name);
    // Compares pixels rather than pointers, since a stretchable background may be a different
    // object from the bundled picture. A picture missing on either side counts as different.
    return shown && bundled && shown->pixels() == bundled->pixels();
  }

  platform::testing::ScopedSandbox sandbox_;
  // Read while the fixture is constructed, so before a test body can change the language.
  const std::string savedLanguage_ = platform::Bundle::language();
  std::vector<platform::ObserverToken> tokens_;
  std::vector<CardPost> posts_;
};

TEST_F(ForceShareCardTest, EachTypeShowsItsBackgroundStarsAndLines) {
  platform::Bundle::setLanguage("en");
  struct Case {
    int type;
    const char* background;
    bool stretched;
    int stars;
    const char* lineKey;
  };
  // Covers both functions and every star count from 0 to 5. The line keys lack their final digit;
  // the loop appends 1 and 2 to get the two texts.
  const Case cases[] = {
      {1, "fsStorageClean.png", true, 0, "forceShare_sc_firstInstalled"},
      {2, "fsMemoryBoost.png", false, 0, "forceShare_mb_firstInstalled"},
      {3, "fsStorageClean.png", true, 1, "forceShare_sc_twoContinuousDays"},
      {5, "fsStorageClean.png", true, 3, "forceShare_sc_fiveContinuousDays"},
      {7, "fsStorageClean.png", true, 5, "forceShare_sc_tenContinuousDays"},
      {8, "fsMemoryBoost.png", true, 1, "forceShare_mb_twoContinuousDays"},
      {11, "fsMemoryBoost.png", true, 4, "forceShare_mb_sevenContinuousDays"},
      {12, "fsMemoryBoost.png", true, 5, "forceShare_mb_tenContinuousDays"},
      {13, "fsStorageClean.png", true, 1, "forceShare_sc_totalOver100MB"},
      {16, "fsStorageClean.png", true, 4, "forceShare_sc_totalOver400MB"},
      {17, "fsStorageClean.png", true, 5, "forceShare_sc_totalOver500MB"},
      {18, "fsMemoryBoost.png", true, 1, "forceShare_mb_totalOver1GB"},
      {20, "fsMemoryBoost.png", true, 3, "forceShare_mb_totalOver3GB"},
      {22, "fsMemoryBoost.png", true, 5, "forceShare_mb_totalOver5GB"},
  };
  const platform::Bundle& bundle = platform::Bundle::main();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto card = showCard(c.type);
    EXPECT_EQ(card->shareType(), c.type);
    const auto& background = card->backgroundView()->image();
    EXPECT_TRUE(samePicture(background, c.background));
    ASSERT_TRUE(background);
    // Only type 2 uses its picture unstretched, so it alone has no top cap.
    EXPECT_EQ(background->topCapHeight(), c.stretched ? 450 : 0);
    EXPECT_EQ(background->leftCapWidth(), 0);
    EXPECT_EQ(visibleStars(*card), c.stars);
    const std::string line1 = bundle.localizedString(std::string(c.lineKey) + "1");
    const std::string line2 = bundle.localizedString(std::string(c.lineKey) + "2");
    // The check relies on a missing text coming back as its key; without it, a missing text could
    // match the label and pass unnoticed.
    EXPECT_NE(line1, std::string(c.lineKey) + "1") << "no text in the bundle";
    EXPECT_EQ(card->descLine1Label()->text(), platform::trimWhitespace(line1));
    // Compared without trimming, unlike the first line, so the English second lines must
    // themselves have no blank at either end.
    EXPECT_EQ(card->descLine2Label()->text(), line2);
    card->removeFromSuperview();
  }
}

// The lines stand inside the card's margins in every language: the first on one line (shrunk if it
// must), the second wrapped over its two lines with none cut off; the prompt fits too.
TEST_F(ForceShareCardTest, EveryLineStaysInsideTheMarginsInEachLanguage) {
  // The same distance as the card's own line margin, written out again so that a change to the
  // card's value shows up here.
  constexpr double kMargin = 20;
  for (const std::string& language : platform::Bundle::supportedLanguages()) {
    SCOPED_TRACE(language);
    platform::Bundle::setLanguage(language);
    for (int type = 1; type <= 22; ++type) {
      auto card = showCard(type);
      const auto& line1 = card->descLine1Label();
      const auto& line2 = card->descLine2Label();
      for (const auto& label : {line1, line2}) {
        // An empty label would pass all the size checks below, so the text is checked first.
        EXPECT_FALSE(label->text().empty()) << type;
        // Centred on the card, a line shows no blank at either end that would push it aside.
        EXPECT_EQ(label->text(), platform::trimWhitespace(label->text())) << type;
        EXPECT_GE(label->frame().minX(), kMargin) << type;
        EXPECT_LE(label->frame().maxX(), 320 - kMargin) << type;
      }
      const platform::ui::Font font = line1->font();
      // Measures the first line at the size it is shrunk to for its label. This fails when the
      // text is still wider than the label's 280 points at the smallest allowed font.
      EXPECT_LE(platform::ui::sizeWithFont(
                    line1->text(),
                    font.fontWithSize(platform::ui::fittingFontSize(
                        line1->text(), font, line1->minimumFontSize(), line1->bounds().width())))
                    .width,
                line1->bounds().width())
          << type << ": " << line1->text();
      // The second line is measured wrapped at its label's width and must not be taller than the
      // label's 40 points; a translation that needs a third line fails here.
      EXPECT_LE(platform::ui::sizeWithFont(line2->text(), line2->font(),
                                           platform::ui::Size{line2->bounds().width(), 0})
                    .height,
                line2->bounds().height())
          << type << ": " << line2->text();
      EXPECT_LE(line2->frame().maxY(), card->wantToShareLabel()->frame().minY()) << type;
      card->removeFromSuperview();
    }
    // The prompt's text is set when the card is built and does not depend on the type, so one card
    // per language is enough.
    const Rect prompt = showCard(1)->wantToShareLabel()->frame();
    EXPECT_GE(prompt.minX(), kMargin);
    EXPECT_LE(prompt.maxX(), 320 - kMargin);
  }
}

TEST_F(ForceShareCardTest, TypesOutsideTheTableShowAnEmptyCardWithoutButtons) {
  // 0 and 23 lie just outside the table, 64 is beyond the width of the masks, and INT_MIN is the
  // most extreme negative value.
  for (const int type : {0, 23, -1, 64, INT_MIN}) {
    SCOPED_TRACE(type);
    auto card = showCard(type);
    // The type is kept even though it has no milestone.
    EXPECT_EQ(card->shareType(), type);
    EXPECT_FALSE(card->backgroundView()->image());
    EXPECT_EQ(visibleStars(*card), 0);
    EXPECT_EQ(card->descLine1Label()->text(), "");
    // All five are checked because neither row may show, whatever the language.
    for (const auto& button :
         {card->microblogButton(), card->nattertimelineButton(), card->natterButton(),
          card->facebookButton(), card->twitterButton()}) {
      EXPECT_TRUE(button->isHidden());
    }
    card->removeFromSuperview();
  }
}

// The Chinese row keeps its three places; the two buttons of the other languages stand centred as
// a pair, titled as the share picker titles the same operations in that language (never with the
// operations' registry names).
TEST_F(ForceShareCardTest, ChannelButtonsFollowTheInterfaceLanguage) {
  // Wraps an accessor that returns a reference into a function that returns the pointer by value,
  // so the rows of the table can store it.
  const auto member = [](const std::shared_ptr<ForceShareButtonView>& (ForceShareView::*m)()
                             const) {
    return [m](const ForceShareView& card) { return (card.*m)(); };
  };
  struct Row {
    std::function<std::shared_ptr<ForceShareButtonView>(const ForceShareView&)> button;
    double x;
    const char* operation;
    bool chinese;
  };
  // For a card 320 wide: the pair's first x is (320 - 155) / 2 = 82.5 and the second lies 100
  // further on.
  const Row rows[] = {
      {member(&ForceShareView::microblogButton), 37, "LirraMicroblog", true},
      {member(&ForceShareView::nattertimelineButton), 137, "NatterFriend", true},
      {member(&ForceShareView::natterButton), 231, "Natter", true},
      {member(&ForceShareView::facebookButton), 82.5, "Facebook", false},
      {member(&ForceShareView::twitterButton), 182.5, "Twitter", false},
  };
  // Traditional Chinese belongs with the Facebook and Twitter languages: only zh-Hans gets the
  // three-button row.
  const struct {
    const char* language;
    std::vector<std::string> titles;  // of the buttons shown, in the row's order
  } languages[] = {
      {"zh-Hans", {"丽拉微博", "纳特圈", "纳特"}},
      {"zh-Hant", {"分享連結", "發佈文字"}},
      {"ja", {"リンク共有", "文章を投稿"}},
      {"en", {"Share Link", "Post Text"}},
  };
  const platform::ui::Font titleFont = platform::ui::Font::systemFontOfSize(11);
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    platform::Bundle::setLanguage(l.language);
    const bool simplified = std::string(l.language) == "zh-Hans";
    // The row hangs from the bottom edge, so it is checked at two heights: its top is at 393 on
    // the 480 card and at 481 on the 568 one.
    for (const double height : {480.0, 568.0}) {
      auto card = showCard(3, height);
      std::vector<std::string> titles;
      Rect row;
      for (const Row& r : rows) {
        SCOPED_TRACE(r.operation);
        const auto button = r.button(*card);
        // A row's button is hidden exactly when its language group is not the current one. The
        // frames below are checked for hidden buttons too, since both rows are laid out at
        // construction.
        EXPECT_EQ(button->isHidden(), r.chinese != simplified);
        EXPECT_EQ(button->frame(), Rect::make(r.x, height - 87, 55, 80));
        EXPECT_EQ(button->iconButton()->frame(), Rect::make(0, 0, 55, 55));
        EXPECT_EQ(button->iconButton()->operationName(), r.operation);
        EXPECT_EQ(button->titleLabel()->frame(), Rect::make(0, 55, 55, 25));
        // Hidden buttons are left out of the titles and of the row's extent; the two rows share
        // the same strip and would otherwise overlap.
        if (button->isHidden()) continue;
        titles.push_back(button->titleLabel()->text());
        // The whole title shows: in 11 points, or shrunk to no less than 9.
        const auto& title = button->titleLabel();
        // A title that fits 55 points at full size needs no shrinking. A wider one must be allowed
        // to shrink and must fit at its smallest font.
        if (platform::ui::sizeWithFont(title->text(), titleFont).width > 55) {
          EXPECT_TRUE(title->adjustsFontSizeToFitWidth()) << title->text();
          EXPECT_GE(title->minimumFontSize(), 9);
          EXPECT_LE(platform::ui::sizeWithFont(title->text(),
                                               titleFont.fontWithSize(title->minimumFontSize()))
                        .width,
                    55)
              << title->text();
        }
        EXPECT_FALSE(row.intersects(button->frame())) << "overlaps the button before it";
        // Grows to cover the buttons seen so far, so each new button is tested against the whole
        // row to its left.
        row = row.unionWith(button->frame());
      }
      EXPECT_EQ(titles, l.titles);
      // The row and the prompt over it stand in the card's middle, the prompt 135 points above
      // the bottom.
      EXPECT_NEAR(row.midX(), 160, 2);
      const Rect prompt = card->wantToShareLabel()->frame();
      EXPECT_FALSE(card->wantToShareLabel()->text().empty());
      EXPECT_DOUBLE_EQ(prompt.midX(), 160);
      EXPECT_DOUBLE_EQ(prompt.minY(), height - 135);
      card->removeFromSuperview();
    }
  }
}

TEST_F(ForceShareCardTest, AChannelPostsTheFunctionsNotificationWithItsNameAndTheType) {
  platform::Bundle::setLanguage("en");
  recordPosts();
  struct Case {
    int type;
    const char* name;
  };
  const Case cases[] = {
      {1, ForceShareView::kStorageCleanNotification},
      {2, ForceShareView::kMemoryBoostNotification},
      {4, ForceShareView::kStorageCleanNotification},
      {9, ForceShareView::kMemoryBoostNotification},
      {13, ForceShareView::kStorageCleanNotification},
      {17, ForceShareView::kStorageCleanNotification},
      {18, ForceShareView::kMemoryBoostNotification},
      {22, ForceShareView::kMemoryBoostNotification},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Starts each case with an empty record, so the count of 2 below belongs to this card alone.
    posts_.clear();
    auto card = showCard(c.type);
    // Pressed in the reverse of the row's order, so the sources recorded must follow the presses
    // and not the layout.
    press(*card->twitterButton());
    press(*card->facebookButton());
    ASSERT_EQ(posts_.size(), 2u);
    EXPECT_EQ(posts_[0].name, c.name);
    EXPECT_EQ(posts_[0].userInfo["source"].asString(), "Twitter");
    EXPECT_EQ(posts_[0].userInfo["type"].asInteger(), c.type);
    EXPECT_EQ(posts_[1].userInfo["source"].asString(), "Facebook");
    // The card stays up after a share.
    EXPECT_EQ(card->superview(), window_);
    card->removeFromSuperview();
  }
}

TEST_F(ForceShareCardTest, EveryTypeBelongsToExactlyTheFunctionOfItsTable) {
  // Listed by hand rather than derived from the masks, so a wrong bit in either mask shows up. The
  // types in 1 to 22 that are not listed here belong to the memory boost.
  const std::vector<int> storage = {1, 3, 4, 5, 6, 7, 13, 14, 15, 16, 17};
  // The range runs well past 32 on one side and below zero on the other, where an unguarded shift
  // would have no defined result.
  for (int type = -40; type <= 70; ++type) {
    SCOPED_TRACE(type);
    std::string_view expected;
    if (type >= 1 && type <= 22) {
      const bool isStorage = std::find(storage.begin(), storage.end(), type) != storage.end();
      expected = isStorage ? ForceShareView::kStorageCleanNotification
                           : ForceShareView::kMemoryBoostNotification;
    }
    EXPECT_EQ(ForceShareView::notificationNameForType(type), expected);
  }
  EXPECT_EQ(ForceShareView::notificationNameForType(INT_MIN), "");
  EXPECT_EQ(ForceShareView::notificationNameForType(INT_MAX), "");
}

TEST_F(ForceShareCardTest, CardsWithoutAMilestonePostNothingAndEachPressPostsOnce) {
  platform::Bundle::setLanguage("zh-Hans");
  recordPosts();
  for (const int type : {0, 23, -1}) {
    SCOPED_TRACE(type);
    auto card = showCard(type);
    // One button from each row is pressed; both are still hidden on these cards, yet their
    // handlers are attached, so it is the type that keeps them from posting.
    press(*card->natterButton());
    press(*card->twitterButton());
    card->removeFromSuperview();
  }
  EXPECT_TRUE(posts_.empty());

  auto card = showCard(14);
  press(*card->natterButton());
  press(*card->natterButton());
  // Two presses give two posts: neither press is swallowed, and the handler is attached only once.
  ASSERT_EQ(posts_.size(), 2u);
  for (const CardPost& post : posts_) {
    EXPECT_EQ(post.name, ForceShareView::kStorageCleanNotification);
    EXPECT_EQ(post.userInfo["source"].asString(), "Natter");
    EXPECT_EQ(post.userInfo["type"].asInteger(), 14);
  }
  // A sender that is not a channel button names no channel.
  platform::ui::Button other;
  // The card shows type 14, which does have a notification, so only the sender's class can stop
  // this post.
  card->openShareView(other);
  EXPECT_EQ(posts_.size(), 2u);
}

TEST_F(ForceShareCardTest, IconsJumpOneAfterAnotherAndComeBackToFullSize) {
  struct Case {
    const char* language;
    std::vector<std::pair<std::shared_ptr<ForceShareButtonView> (*)(const ForceShareView&), double>>
        jumps;
  };
  using Pick = std::shared_ptr<ForceShareButtonView> (*)(const ForceShareView&);
  // Lambdas without captures convert to plain function pointers, which is what the table of jumps
  // stores.
  const Pick lirra = [](const ForceShareView& c) { return c.microblogButton(); };
  const Pick friends = [](const ForceShareView& c) { return c.nattertimelineButton(); };
  const Pick natter = [](const ForceShareView& c) { return c.natterButton(); };
  const Pick facebook = [](const ForceShareView& c) { return c.facebookButton(); };
  const Pick twitter = [](const ForceShareView& c) { return c.twitterButton(); };
  const Case cases[] = {
      {"zh-Hans", {{lirra, 0}, {friends, 0.1}, {natter, 0.2}}},
      {"en", {{facebook, 0}, {twitter, 0.4}}},
  };
  const Rect full = Rect::make(0, 0, 55, 55);
  // 0.8 of 55 is 44, and the 11 points left over are split into 5.5 on each side.
  const Rect shrunk = Rect::make(5.5, 5.5, 44, 44);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    platform::Bundle::setLanguage(c.language);
    auto card = showCard(13);
    const double start = clock().seconds();
    card->shareItembeginJump();
    // Each icon shrinks when its turn comes, not before, and grows back 0.3 s later.
    for (const auto& [pick, delay] : c.jumps) {
      const auto icon = pick(*card)->iconButton();
      if (delay > 0) {
        // Runs to 0.01 s before this icon's turn, counted from the start and not from the last
        // check. For the delay of 0.2 the clock stands at 0.11, so it runs 0.08 to reach 0.19, and
        // the next step takes it to 0.21.
        runFor(start + delay - 0.01 - clock().seconds());
        EXPECT_EQ(icon->frame(), full) << "jumped early";
        runFor(0.02);
      }
      // The frame takes its end value as soon as the animation starts, so the shrunk size can be
      // read at once and not only after 0.3 s.
      EXPECT_EQ(icon->frame(), shrunk);
    }
    // Longer than the slowest case needs: Twitter starts at 0.4 s and is back at full size 0.4 s
    // later.
    runFor(1);
    for (const auto& [pick, delay] : c.jumps) {
      EXPECT_EQ(pick(*card)->iconButton()->frame(), full);
      EXPECT_EQ(pick(*card)->iconButton()->center(), (platform::ui::Point{27.5, 27.5}));
    }
    card->removeFromSuperview();
  }
}

TEST_F(ForceShareCardTest, ACardLetGoBeforeItsIconsJumpedLeavesNothingBehind) {
  platform::Bundle::setLanguage("zh-Hans");
  std::weak_ptr<ForceShareView> gone;
  // The button is watched as well as the card, because a queued jump holds its button strongly and
  // could keep it alive after the card has gone.
  std::weak_ptr<ForceShareButtonView> natter;
  {
    auto card = showCard(3);
    gone = card;
    natter = card->natterButton();
    // Queues the two delayed jumps, and the card is let go at the end of this block before either
    // is due.
    card->shareItembeginJump();
    card->removeFromSuperview();
  }
  // Passes both delays, so a jump that was still queued would run now, on a card that no longer
  // exists.
  runFor(1);
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(natter.expired());
}

TEST_F(ForceShareCardTest, BackSlidesTheCardToX320ThenRemovesIt) {
  // The slide ends at x 320 for both widths, since the end position is a constant and not the
  // card's width.
  for (const double width : {320.0, 414.0}) {
    SCOPED_TRACE(width);
    auto host = std::make_shared<platform::ui::View>(Rect::make(0, 0, width, 736));
    window_->addSubview(host);
    auto card = ForceShareView::create(Rect::make(0, 0, width, 736));
    card->updateDisplay(12);
    host->addSubview(card);
    std::weak_ptr<ForceShareView> weak = card;
    card->backButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    // The frame already has its end value while the slide is still running; only the removal waits
    // for the end.
    EXPECT_EQ(card->frame(), Rect::make(320, 0, width, 736));
    runFor(ForceShareView::kBackDuration - 0.01);
    EXPECT_EQ(card->superview(), host) << "removed before it slid out";
    // Gives up the test's own reference, so the host alone keeps the card and its removal must
    // destroy it.
    card.reset();
    // Steps from 0.49 s to 0.51 s, just past the end of the slide at 0.5 s.
    runFor(0.02);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(host->subviews().empty());
    host->removeFromSuperview();
  }
}

TEST_F(ForceShareCardTest, TheBackButtonShowsItsTwoPictures) {
  auto card = showCard(1);
  const auto& back = card->backButton();
  EXPECT_EQ(back->frame(), Rect::make(10, 30, 32, 32));
  EXPECT_TRUE(samePicture(back->imageForState(platform::ui::kControlStateNormal), "fsBack.png"));
  EXPECT_TRUE(samePicture(back->imageForState(platform::ui::kControlStateHighlighted),
                          "fsBackPressed.png"));
  for (int k = 1; k <= 5; ++k) {
    EXPECT_TRUE(samePicture(card->topStarView(k)->image(), "fsStar.png"));
    EXPECT_EQ(card->topStarView(k)->frame().size, (platform::ui::Size{34, 34}));
  }
  // Stars are numbered 1 to 5, so the numbers on either side of that range must give null rather
  // than read outside the array.
  EXPECT_EQ(card->topStarView(0), nullptr);
  EXPECT_EQ(card->topStarView(6), nullptr);
}

}  // namespace
}  // namespace tidora
