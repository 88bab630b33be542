// The field table and the model that holds a tracker's values.
#include "sdk/analytics/MAIModel.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// The table as the collection service documents it: key, parameter, read-only (R),
// temporary (T), assumed value.
constexpr const char* kTable = R"(
apiVersion v R - -|trackingId tid R - -|clientId cid R - -|clientVersion _v R - -
reserved u R - -|x42data _y R T -|queueTime qt R T -|cacheBuster z R T -|hitTime ht R T -
anonymizeIp aip - - 0|sessionControl sc - T -|sampleRate sf - - 100|encoding de - - -
language ul - - -|screenResolution sr - - -|screenColors sd - - -|hitType t - T -
description cd - - -|referrer dr - T -|ziRozidVuDozHitId a - T -|nonInteraction ni - T -
appName an - - -|appVersion av - - -|appId aid - - -|appInstallerId aiid - - -
eventCategory ec - T -|eventAction ea - T -|eventLabel el - T -|eventValue ev - T -
socialAction sa - T -|socialNetwork sn - T -|socialTarget st - T -|campaignSource cs - T -
campaignMedium cm - T -|campaignName cn - T -|campaignKeyword ck - T -|campaignContent cc - T -
campaignId ci - T -|mclid mclid - T -|zclid zclid - T -|vdoz_t vdoz_t - T -
transactionId ti - T -|transactionAffiliation ta - T -|transactionRevenue tr - T 0
transactionShipping ts - T 0|transactionTax tt - T 0|transactionCurrencyCode cu - T -
itemName in - T -|itemCode ic - T -|itemPrice ip - T 0|itemQuantity iq - T 0|itemCategory iv - T -
exDescription exd - T -|exFatal exf - T 1|timingVar mtv - T -|timingCategory mtc - T -
timingLabel mtl - T -|timingValue mtt - T -)";

// Checks each documented row against the built table, then the sizes, so that a field missing on
// either side shows up.
TEST(MAIHitFormatTest, TheTableHoldsEveryFieldAsTheServiceKnowsIt) {
  std::string text = kTable;
  for (char& c : text) {
    // With the separators turned into spaces, every row is five words for the stream to read. This
    // works because no column contains a space and an empty one is written as "-".
    if (c == '|' || c == '\n') c = ' ';
  }
  std::istringstream rows(text);
  std::string key, parameter, readOnly, temporary, assumed;
  size_t count = 0;
  // Reading ends at the first incomplete row, so a dropped column would end the loop early or
  // shift the later rows; the count after the loop guards against rows that were silently left
  // out.
  while (rows >> key >> parameter >> readOnly >> temporary >> assumed) {
    SCOPED_TRACE(key);
    ++count;
    MAIMetaInfoPtr info = MAIHitFormat::metaInfoForKey(key);
    // Stops the test here, because the following checks dereference the description.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->urlParameter(), parameter);
    EXPECT_EQ(info->isTemporary(), temporary == "T");
    // This check and the next together say that a read-only field has exactly the refusing setter
    // and any other field has none. A null setter passes through dynamic_cast as null, so ordinary
    // fields need no special case.
    EXPECT_EQ(dynamic_cast<MAIReadOnlySetter*>(info->setter().get()) != nullptr, readOnly == "R");
    EXPECT_EQ(info->setter() != nullptr, readOnly == "R");
    // For "anonymizeIp aip - - 0" the assumed value is the text "0"; a "-" means there is none,
    // which differs from an empty text.
    EXPECT_EQ(info->assumedValue(), assumed == "-" ? std::nullopt : std::optional(assumed));
    EXPECT_EQ(info->getter(), nullptr);
  }
  EXPECT_EQ(count, 58u);
  // The loop showed that the documented keys exist; equal sizes show that the table holds no
  // further ones.
  EXPECT_EQ(MAIHitFormat::allKeys().size(), 58u);
  EXPECT_EQ(MAIHitMetaModel::sharedInstance().allKeys().size(), 58u);
  EXPECT_EQ(MAIHitFormat::metaInfoForKey("nothing"), nullptr);
}

TEST(MAIHitFormatTest, AMetaModelKeepsTheFirstFieldOfAKey) {
  platform::testing::CapturedSystemLog log;
  EXPECT_EQ(MAIMetaInfo::create("", false, std::nullopt, nullptr, nullptr), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("ERROR: Missing or empty URL parameter!"), std::string::npos);

  MAIMetaModel meta;
  EXPECT_TRUE(meta.addField(MAIMetaInfo::create("p", false, std::nullopt, nullptr, nullptr), "k"));
  // The second description differs in its parameter, so the lookup below tells which of the two
  // was kept: "p" means the first.
  EXPECT_FALSE(meta.addField(MAIMetaInfo::create("q", true, std::nullopt, nullptr, nullptr), "k"));
  EXPECT_EQ(meta.metaInfoForKey("k")->urlParameter(), "p");
  EXPECT_EQ(meta.metaInfoForKey("x"), nullptr);
}

// Writes, then what get() and the next hit's parameters say.
TEST(MAIModelTest, WritesAndReads) {
  // Set is the write with two arguments, SetTemporary passes true for the flag, and Raw goes past
  // the field's setter.
  enum class Op { Set, SetTemporary, Raw };
  struct Case {
    const char* name;
    Op op;
    // The written key and the one read back are separate because "&cd" is stored under
    // "description": the row writes by parameter and reads by field key.
    std::string key;
    Value value;
    bool stored;
    std::string readKey;                        // the key get() is asked for
    std::optional<std::string> read;            // get()
    std::string parameter;                      // "" when no parameter is expected
    std::optional<std::string> parameterValue;  // nullopt: the parameter is absent
  };
  // Rows where read and parameterValue differ are the telling ones. An anonymizeIp of "0" can be
  // read back but is absent from the hit because it equals the assumed value, and "custom" is
  // stored but has no parameter to travel under.
  const Case cases[] = {
      {"read-only refused", Op::Set, "trackingId", "UA-1", false, "trackingId", std::nullopt, "tid",
       std::nullopt},
      {"read-only raw write", Op::Raw, "trackingId", "UA-1", true, "trackingId", "UA-1", "tid",
       "UA-1"},
      {"& names a field", Op::Set, "&cd", "Home", true, "description", "Home", "cd", "Home"},
      {"& names a read-only field", Op::Set, "&tid", "UA-2", false, "trackingId", std::nullopt,
       "tid", std::nullopt},
      {"& raw parameter", Op::Set, "&cd3", "dim", true, "&cd3", "dim", "cd3", "dim"},
      {"numbers as text", Op::Set, "eventValue", 5, true, "eventValue", "5", "ev", "5"},
      {"reals as text", Op::Set, "eventValue", 2.5, true, "eventValue", "2.5", "ev", "2.5"},
      {"booleans as 1", Op::Set, "nonInteraction", true, true, "nonInteraction", "1", "ni", "1"},
      {"assumed value left out", Op::Set, "anonymizeIp", "0", true, "anonymizeIp", "0", "aip",
       std::nullopt},
      {"other than assumed sent", Op::Set, "anonymizeIp", "1", true, "anonymizeIp", "1", "aip",
       "1"},
      {"sample rate 100 left out", Op::Set, "sampleRate", "100", true, "sampleRate", "100", "sf",
       std::nullopt},
      {"no field, no &", Op::Set, "custom", "x", true, "custom", "x", "custom", std::nullopt},
      {"data refused", Op::Set, "description", platform::Data{1}, false, "description",
       std::nullopt, "cd", std::nullopt},
      {"array refused", Op::Set, "description", Value::Array{}, false, "description", std::nullopt,
       "cd", std::nullopt},
      {"temporary write", Op::SetTemporary, "description", "Once", true, "description", "Once",
       "cd", "Once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capture and model are new for each row, so neither a value nor a log line from an earlier
    // row can affect the next.
    platform::testing::CapturedSystemLog log;
    MAIModel model(MAIHitMetaModel::sharedInstance());
    bool stored = false;
    switch (c.op) {
      case Op::Set:
        stored = model.setValue(c.key, c.value);
        break;
      case Op::SetTemporary:
        stored = model.setValue(c.key, c.value, true);
        break;
      case Op::Raw:
        stored = model.rawSetValue(c.key, c.value, false);
        break;
    }
    EXPECT_EQ(stored, c.stored);
    // A refused write must log something and a stored one must log nothing, so the log is empty
    // exactly when the write succeeded.
    EXPECT_EQ(log.lines().empty(), c.stored);
    EXPECT_EQ(model.get(c.readKey), c.read);
    const MAIParameters params = model.paramsWithValues();
    // find is used so that an absent parameter can be told from one with an empty text; it becomes
    // nullopt for the comparison.
    auto found = params.find(c.parameter);
    EXPECT_EQ(found == params.end() ? std::nullopt : std::optional(found->second),
              c.parameterValue);
  }
}

TEST(MAIModelTest, RefusalsAreLoggedInTheSdksForm) {
  platform::testing::CapturedSystemLog log;
  MAIModel model(MAIHitMetaModel::sharedInstance());
  model.setValue("trackingId", "x");
  // Must hold before the first line is read, as indexing an empty list would be undefined.
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string line = log.lines()[0];
  // rfind from position 0 can match only at the very start, so this is a prefix test. The file
  // named is that of the setter, where the refusal is logged, and the check ends before the line
  // number so that edits there do not break it.
  EXPECT_EQ(line.rfind("MarquoAnalytics 3.1c7 setValue (MAIHitFormat.cpp:", 0), 0u) << line;
  EXPECT_NE(line.find(") ERROR: Trying to set key trackingId, but this field is read-only."),
            std::string::npos)
      << line;
}

TEST(MAIModelTest, ATemporaryNullHidesThePermanentValueForOneHit) {
  MAIModel model(MAIHitMetaModel::sharedInstance());
  ASSERT_TRUE(model.setValue("description", "Home"));
  // "Home" stays among the permanent values; this write only puts a null marker over it, which
  // both get and the parameters respect until the temporary values are cleared.
  ASSERT_TRUE(model.setValue("description", Value(), true));
  EXPECT_EQ(model.get("description"), std::nullopt);
  EXPECT_FALSE(model.paramsWithValues().count("cd"));
  model.clearTemporaryValues();
  EXPECT_EQ(model.paramsWithValues().at("cd"), "Home");

  // Without a permanent value a null write just drops the pending one: no marker is left.
  ASSERT_TRUE(model.setValue("eventLabel", "x"));
  // eventLabel is a temporary field, so both writes went to the temporary map although no flag was
  // passed. With no permanent value to hide, the null erases the entry.
  ASSERT_TRUE(model.setValue("eventLabel", Value()));
  EXPECT_TRUE(model.temporaryValues().empty());
  // A permanent write replaces a pending temporary one.
  ASSERT_TRUE(model.setValue("appId", "pending", true));
  // appId is not a temporary field, so this write is permanent and its value must still be there
  // after the clear.
  ASSERT_TRUE(model.setValue("appId", "kept"));
  model.clearTemporaryValues();
  EXPECT_EQ(model.get("appId"), "kept");
}

TEST(MAIModelTest, ADictionaryIsWrittenWhateverOneKeyRefuses) {
  platform::testing::CapturedSystemLog log;
  MAIModel model(MAIHitMetaModel::sharedInstance());
  // clientId is read-only and makes the whole answer false; the checks below show that the other
  // two entries were stored all the same.
  EXPECT_FALSE(
      model.setFromDictionary({{"appName", "A"}, {"clientId", "c"}, {"&cd1", "d"}}, false));
  EXPECT_EQ(model.get("appName"), "A");
  EXPECT_EQ(model.get("&cd1"), "d");
  EXPECT_EQ(model.get("clientId"), std::nullopt);
  // With the flag set "B" goes to the temporary map, over the permanent "A" from the first
  // dictionary.
  EXPECT_TRUE(model.setFromDictionary({{"appName", "B"}}, true));
  EXPECT_EQ(model.temporaryValues().at("appName"), "B");
}

}  // namespace
}  // namespace tidora
