/*
 * Pins how ping URL templates are filled: literal replacement, the order of the placeholders, the
 * length bound, the default templates and the text form of server values. The cases call the
 * static functions directly and compare what comes back, so a swapped argument or a changed
 * template shows at once. The one piece of shared state changed is the host role override, which
 * the default template test sets and clears again. No ping is sent; the URLs are only built and
 * compared.
 */
#include "sdk/ads/VZAMUtilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/HostRoles.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

using std::nullopt;

// Three occurrences, the last two side by side, turn "a@x@b@x@@x@" into "a1b11", so the search has
// to resume right behind the inserted value. Nullopt leaves the text as it was, which differs from
// a value that is present but has no characters. A cut-off placeholder such as "@x" is no match.
TEST(VZAMUtilitiesTest, ReplaceIsLiteralEveryOccurrenceAndNeverRescans) {
  struct Case {
    std::string text;
    std::string placeholder;
    std::optional<std::string> value;
    std::string expected;
  };
  const Case cases[] = {
      {"a@x@b@x@@x@", "@x@", "1", "a1b11"},
      {"a@x@b", "@x@", "", "ab"},
      {"a@x@b", "@x@", nullopt, "a@x@b"},
      // No pattern syntax: dots and brackets are themselves.
      {"a.b[c]a-b", ".b[c]", "!", "a!a-b"},
      // A value holding the placeholder is inserted once, not searched again.
      {"<@x@|@x@>", "@x@", "@x@@x@", "<@x@@x@|@x@@x@>"},
      {"@x", "@x@", "1", "@x"},
      {"abc", "", "1", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.placeholder);
    // replace edits its argument in place, so each case works on a copy of its text.
    std::string text = c.text;
    VZAMUtilities::replace(c.placeholder, c.value, text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(VZAMUtilitiesTest, MediationUrlFillsEveryPlaceholder) {
  // Each of the eleven placeholders stands here, and the network id stands twice, at "n" and at
  // "again", so a filling that stopped after the first match would fail.
  const std::string all =
      "http://127.0.0.1:9/p?l=@vz_adlocid@&z=@vz_zdata@&v=@vz_sdkver@&s=@vz_sessid@"
      "&q=@vz_seqnum@&d=@vz_devid@&r=@vz_adnetrefresh@&n=@vz_adnetid@&a=@vz_allocid@"
      "&x=@vz_xec@&t=@vz_adt@&again=@vz_adnetid@";
  // The allocation id comes before the network id in the argument list, while the template names
  // them the other way round. Every string argument has its own value, so two swapped ones show in
  // the result.
  auto url = VZAMUtilities::mediationUrlFrom(all, "unit", true, "alloc", "net", "zd", "sess", "7",
                                             "1,3", "120,40");
  ASSERT_TRUE(url);
  // A refresh flag of true is written as 1. The commas in the exit codes and durations go in
  // unescaped.
  EXPECT_EQ(url->absoluteString(),
            "http://127.0.0.1:9/p?l=unit&z=zd&v=" + VZARequest::sdkVersion() +
                "&s=sess&q=7&d=&r=1&n=net&a=alloc&x=1,3&t=120,40&again=net");

  // Absent figures leave their placeholders; the device id is empty all the same.
  url = VZAMUtilities::mediationUrlFrom(all, nullopt, false, nullopt, nullopt, nullopt, nullopt,
                                        nullopt, nullopt, nullopt);
  ASSERT_TRUE(url);
  // The refresh flag has no absent state, so false becomes 0 instead of leaving its placeholder.
  // The "@" signs left behind do not keep the text from forming a URL.
  EXPECT_EQ(url->absoluteString(),
            "http://127.0.0.1:9/p?l=@vz_adlocid@&z=@vz_zdata@&v=" + VZARequest::sdkVersion() +
                "&s=@vz_sessid@&q=@vz_seqnum@&d=&r=0&n=@vz_adnetid@&a=@vz_allocid@"
                "&x=@vz_xec@&t=@vz_adt@&again=@vz_adnetid@");
}

TEST(VZAMUtilitiesTest, PlaceholdersAreFilledInTheirOrder) {
  // A value that holds a later placeholder's text is filled in turn; one that holds an earlier
  // placeholder's text stays as it is.
  auto url = VZAMUtilities::mediationUrlFrom("http://h/?a=@vz_adlocid@&n=@vz_adnetid@",
                                             "@vz_zdata@", false, nullopt, "@vz_adlocid@", "Z",
                                             nullopt, nullopt, nullopt, nullopt);
  ASSERT_TRUE(url);
  // The ad location is filled first and brings "@vz_zdata@" into the text, which the later zdata
  // step turns into "Z". The network id comes after both, so the "@vz_adlocid@" it brings in
  // arrives too late to be filled.
  EXPECT_EQ(url->absoluteString(), "http://h/?a=Z&n=@vz_adlocid@");
}

TEST(VZAMUtilitiesTest, TextThatFormsNoUrlGivesNone) {
  // Values go in unescaped: a blank or a quote spoils the URL.
  EXPECT_FALSE(VZAMUtilities::mediationUrlFrom("http://h/?z=@vz_zdata@", nullopt, false, nullopt,
                                               nullopt, "two words", nullopt, nullopt, nullopt,
                                               nullopt));
  EXPECT_FALSE(VZAMUtilities::mediationUrlFrom("", nullopt, false, nullopt, nullopt, nullopt,
                                               nullopt, nullopt, nullopt, nullopt));
  // The placeholder is filled with a plain "1"; what spoils this URL is its port, 99999, as ports
  // end at 65535.
  EXPECT_FALSE(VZAMUtilities::mediationUrlFrom("http://h:99999/@vz_adt@", nullopt, false, nullopt,
                                               nullopt, nullopt, nullopt, nullopt, nullopt, "1"));
}

// Checks both sides of the length bound, and that a filling is measured after each step and not
// just at the start or the end. The bound is 65536 and the head is 10 bytes long, which gives the
// figures in the notes below.
TEST(VZAMUtilitiesTest, AFillingPastTheBoundIsRefusedBeforeItIsBuilt) {
  constexpr size_t kBound = VZAMUtilities::kMaxFilledUrlLength;
  const std::string head = "http://h/?";
  // `times` copies of `piece`.
  const auto repeated = [](std::string_view piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  // A template of four zdata places after `head`; the zdata that makes it exactly `length`.
  const std::string fourPlaces = head + repeated("@vz_zdata@", 4);
  // Shares what is left after the head among four places. The division drops a remainder, so the
  // result is exact only when `length` less the head is a multiple of 4.
  const auto zdataFor = [&](size_t length) { return std::string((length - head.size()) / 4, 'z'); };
  struct Case {
    const char* name;
    std::string urlTemplate;
    std::optional<std::string> adLocationId;
    std::optional<std::string> zdata;
    std::optional<size_t> length;  // nullopt: refused
  };
  // The largest length up to the bound that four equal values can reach: (65536 - 10) % 4 is 2, so
  // `fits` is 65534 and each value has 16381 bytes. One byte more in each place makes 65538, which
  // is refused.
  const size_t fits = kBound - (kBound - head.size()) % 4;
  // The 400 places with 1024 bytes each would give 10 + 400 x 1025 = 410010 bytes. The 1000 places
  // brought in by the ad location make only 10010 bytes at first, within the bound, and pass it at
  // the zdata step with 100010. The shrinking template starts at 10 + 6552 x 10 = 65530 bytes, so
  // it is accepted as it stands and ends as the head alone.
  const Case cases[] = {
      {"four places filled up to the bound", fourPlaces, nullopt, zdataFor(fits), fits},
      {"one byte more in each place", fourPlaces, nullopt, zdataFor(fits) + "z", nullopt},
      // Many places times a large answer: the size grows as their product.
      {"many places, a large answer", head + repeated("@vz_zdata@&", 400), nullopt,
       std::string(1024, 'z'), nullopt},
      // A value holding a later placeholder multiplies it: counted after each step.
      {"places brought in by an earlier value", head + "@vz_adlocid@", repeated("@vz_zdata@", 1000),
       std::string(100, 'z'), nullopt},
      {"a template already too long", head + std::string(kBound, 'a'), nullopt, nullopt, nullopt},
      {"a long template that shrinks once filled", head + repeated("@vz_zdata@", kBound / 10 - 1),
       nullopt, "", head.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text =
        VZAMUtilities::filledTemplate(c.urlTemplate, c.adLocationId, false, nullopt, nullopt,
                                      c.zdata, nullopt, nullopt, nullopt, nullopt);
    // Has to be an ASSERT: it leaves the test on a mismatch, so `c.length` is read below only when
    // it holds a number.
    ASSERT_EQ(text.has_value(), c.length.has_value());
    if (text) {
      EXPECT_EQ(text->size(), *c.length);
    }
    const auto url =
        VZAMUtilities::mediationUrlFrom(c.urlTemplate, c.adLocationId, false, nullopt, nullopt,
                                        c.zdata, nullopt, nullopt, nullopt, nullopt);
    // The URL form must refuse exactly the cases that the text form refuses, since the accepted
    // texts here are all valid URLs.
    EXPECT_EQ(url.has_value(), c.length.has_value());
  }
}

TEST(VZAMUtilitiesTest, DefaultTemplatesAddressThePingHost) {
  auto& roles = platform::HostRoles::shared();
  // The base ends in a slash and the template paths begin with one; the expected texts hold a
  // single slash, as in "/med/imp".
  roles.setOverride(std::string(VZAMUtilities::kPingHostRole), "http://127.0.0.1:7/med/");
  const std::string base = "http://127.0.0.1:7/med";
  EXPECT_EQ(VZAMUtilities::defaultImpressionUrlTemplate(),
            base +
                "/imp?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&ad_network_id=@vz_adnetid@"
                "&js=@vz_sdkver@&session_id=@vz_sessid@&seq_num=@vz_seqnum@"
                "&nr=@vz_adnetrefresh@&adt=@vz_adt@&xec=@vz_xec@");
  // A click carries neither durations nor exit codes, unlike an impression.
  EXPECT_EQ(VZAMUtilities::defaultClickUrlTemplate(),
            base +
                "/clk?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&ad_network_id=@vz_adnetid@"
                "&js=@vz_sdkver@&session_id=@vz_sessid@&seq_num=@vz_seqnum@"
                "&nr=@vz_adnetrefresh@");
  // A no-fill ping names no ad network and has no refresh mark, but it does carry exit codes and
  // durations.
  EXPECT_EQ(VZAMUtilities::defaultNoFillUrlTemplate(),
            base +
                "/nofill?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&js=@vz_sdkver@"
                "&session_id=@vz_sessid@&seq_num=@vz_seqnum@&xec=@vz_xec@&adt=@vz_adt@");

  // A filled default template is a URL on that host.
  auto url = VZAMUtilities::mediationUrlFrom(*VZAMUtilities::defaultNoFillUrlTemplate(), "unit",
                                             false, nullopt, nullopt, "", "s", "1", "4", "0");
  // The absent allocation and network ids leave no placeholder behind, as this template names
  // neither.
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host(), "127.0.0.1");
  // The roles are shared by the whole process, so the override must not outlive this test.
  roles.clearOverride(VZAMUtilities::kPingHostRole);
}

TEST(VZAMUtilitiesTest, PingTextOfServerValues) {
  // A string goes in without the quotes that its JSON text would have; the number and the array
  // below come out as JSON, with no blank after the comma.
  EXPECT_EQ(VZAMUtilities::pingText(platform::Value("a b")), "a b");
  EXPECT_EQ(VZAMUtilities::pingText(platform::Value(42)), "42");
  EXPECT_EQ(VZAMUtilities::pingText(platform::Value(platform::Value::Array{1, "x"})), "[1,\"x\"]");
}

}  // namespace
}  // namespace tidora
