/*
 * Exercises the store sheet with fake answerers in place of a store. The fixture empties the
 * process-wide answerer slot before a test body runs and refills it afterwards, so tests do not
 * affect one another. Loads are started first and then delivered by runFor(0), which turns the
 * main loop; this lets the tests look at the state between the call and its answer. The last test
 * covers closing, which needs a window and a presenting controller.
 */
#include "platform/ui/StoreProductViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ControllerTestSupport.h"

namespace platform::ui {
namespace {

// Counts the notices, so a test can tell one call from two.
class SheetListener final : public StoreProductViewControllerDelegate {
 public:
  void productViewControllerDidFinish(StoreProductViewController&) override { ++finished; }
  int finished = 0;
};

// Each test starts without a store and puts back whatever answerer was installed.
class StoreProductViewControllerTest : public testing::ControllerTest {
 protected:
  // setAnswerer() returns the callback it replaces, so one call both clears the slot and saves the
  // old content.
  StoreProductViewControllerTest() : saved_(StoreProductViewController::setAnswerer({})) {}
  ~StoreProductViewControllerTest() override {
    StoreProductViewController::setAnswerer(std::move(saved_));
  }

 private:
  StoreProductViewController::Answerer saved_;
};

TEST_F(StoreProductViewControllerTest, TheSheetIsAbsentUntilAStoreAnswers) {
  EXPECT_FALSE(StoreProductViewController::isAvailable());
  EXPECT_EQ(StoreProductViewController::create(), nullptr);
  // create() looks at the slot on every call, so installing an answerer takes effect at once.
  StoreProductViewController::setAnswerer([](int64_t) { return true; });
  EXPECT_TRUE(StoreProductViewController::isAvailable());
  EXPECT_NE(StoreProductViewController::create(), nullptr);
}

TEST_F(StoreProductViewControllerTest, ALoadIsAnsweredOnALaterTurnByTheItemItNames) {
  struct Case {
    const char* what;
    std::optional<Value> item;  // the identifier parameter; nullopt: none given
    bool loads;
    int64_t errorCode;  // when it does not
    std::optional<int64_t> shown;
  };
  // The three spellings of 42 must behave alike. The last two rows differ from "abc": they name no
  // item and fail before the store is asked, whereas "abc" becomes item 0, which the store turns
  // down.
  const std::vector<Case> cases = {
      {"an integer the store has", Value(int64_t{42}), true, 0, 42},
      {"a text of digits", Value("42"), true, 0, 42},
      {"a text with trailing letters", Value("42abc"), true, 0, 42},
      {"an item the store lacks", Value(int64_t{7}), false,
       StoreProductViewController::kErrorUnknownItem, std::nullopt},
      {"a text without digits reads as 0", Value("abc"), false,
       StoreProductViewController::kErrorUnknownItem, std::nullopt},
      {"no identifier", std::nullopt, false, StoreProductViewController::kErrorNoItem,
       std::nullopt},
      {"an identifier of another kind", Value(Value::Array{}), false,
       StoreProductViewController::kErrorNoItem, std::nullopt},
  };
  // Records what reaches the store, in order. Five of the seven cases get there, as 42, 42, 42, 7
  // and 0; the missing identifier and the array do not.
  std::vector<int64_t> asked;
  StoreProductViewController::setAnswerer([&asked](int64_t item) {
    asked.push_back(item);
    return item == 42;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sheet = StoreProductViewController::create();
    Value::Dictionary parameters;
    // For nullopt the key is left out altogether, so the lookup itself fails, unlike the array
    // case where the key is found but its value is unusable.
    if (c.item) parameters[StoreProductViewController::kParameterITunesItemIdentifier] = *c.item;
    int answers = 0;
    bool result = false;
    std::optional<Error> error;
    sheet->loadProductWithParameters(parameters, [&](bool loaded, std::optional<Error> failure) {
      ++answers;
      result = loaded;
      error = std::move(failure);
    });
    // Still zero straight after the call: the completion must not run inside
    // loadProductWithParameters().
    EXPECT_EQ(answers, 0);
    runFor(0);
    // An assertion rather than an expectation, because the checks below mean nothing if the
    // callback never ran.
    ASSERT_EQ(answers, 1);
    EXPECT_EQ(result, c.loads);
    if (c.loads) {
      EXPECT_EQ(error, std::nullopt);
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain, StoreProductViewController::kErrorDomain);
      EXPECT_EQ(error->code, c.errorCode);
    }
    // After a failure this stays nullopt, since each case uses a fresh sheet with no earlier
    // success to keep.
    EXPECT_EQ(sheet->loadedItemIdentifier(), c.shown);
  }
  // The store was asked only for loads that named an item.
  EXPECT_EQ(asked, (std::vector<int64_t>{42, 42, 42, 7, 0}));
}

TEST_F(StoreProductViewControllerTest, TheStoreGoingBeforeTheAnswerFailsTheLoad) {
  // A store has to be there at first, or create() would return null.
  StoreProductViewController::setAnswerer([](int64_t) { return true; });
  std::optional<Error> error;
  {
    // Nobody holds the sheet: it stays alive for its answer.
    StoreProductViewController::create()->loadProductWithParameters(
        {{StoreProductViewController::kParameterITunesItemIdentifier, Value(int64_t{1})}},
        [&error](bool, std::optional<Error> failure) { error = std::move(failure); });
  }
  // Removed after the load was posted but before the loop turns. The task reads the slot when it
  // runs, so it finds it empty and reports kErrorNoStore although the load began with a store.
  StoreProductViewController::setAnswerer({});
  runFor(0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, StoreProductViewController::kErrorNoStore);
}

TEST_F(StoreProductViewControllerTest, ThePresentedSheetFinishesOnceWhenTheUserClosesIt) {
  StoreProductViewController::setAnswerer([](int64_t) { return true; });
  const auto root = controller("root");
  ASSERT_TRUE(window->setRootViewController(root));
  const auto sheet = StoreProductViewController::create();
  // Held in a local for the whole test, because the sheet keeps just a weak pointer and would
  // otherwise have nobody to tell.
  const auto listener = std::make_shared<SheetListener>();
  sheet->setDelegate(listener);
  // Not on screen yet: nothing to close.
  EXPECT_FALSE(sheet->finish());
  // Presentation gives the sheet a presenting controller, which finish() requires. The refused
  // call above did not mark the sheet finished, so the next one can succeed.
  ASSERT_TRUE(root->presentViewController(sheet, false));
  EXPECT_TRUE(sheet->finish());
  EXPECT_FALSE(sheet->finish());
  EXPECT_EQ(listener->finished, 1);
  EXPECT_TRUE(sheet->isFinished());
  // Closing is the app's business: the sheet still shows until it is dismissed.
  EXPECT_EQ(root->presentedViewController(), sheet);
}

}  // namespace
}  // namespace platform::ui
