/*
 * Checks the font set and the text measurements against real layouts. The registry tests cover
 * which font files are let in and which family, weight and slant a face name maps to. The metrics
 * tests mostly compare one measurement with another, such as a wrapped height with a multiple of
 * one line's height, instead of fixing pixel values. Where rounding to whole points would blur a
 * result, they read layoutText or naturalTextWidth, which answer fractions.
 */
#include "platform/ui/TextMetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/FontRegistry.h"
#include "platform/ui/TextLayout.h"

namespace platform::ui {
namespace {

const Font kBody = Font::systemFontOfSize(17);

TEST(FontRegistryTest, UsesTheBundledSetWithLatinAndCjkFamilies) {
  FontRegistry& registry = FontRegistry::shared();
  EXPECT_TRUE(registry.usesBundledConfiguration());
  const auto families = registry.families();
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "WenQuanYi Micro Hei"), families.end());
  // The names are compared whole, so the presence of "DejaVu Sans" does not count as a match here.
  EXPECT_EQ(std::find(families.begin(), families.end(), "DejaVu Sans Condensed"), families.end())
      << "faces outside the fixed set stay out even when installed";
}

TEST(FontRegistryTest, FontFileRulesLetInWhatTheConfigurationAccepts) {
  const FontFileRules rules = FontFileRules::parse(R"(<fontconfig><selectfont>
      <acceptfont><glob> /fonts/dejavu/DejaVuSans.ttf </glob><glob>/fonts/wqy/*.ttc</glob>
      </acceptfont>
      <rejectfont><glob>/fonts/*</glob></rejectfont>
    </selectfont></fontconfig>)");
  struct Case {
    const char* file;
    bool accepted;
  };
  for (const Case c :
       {Case{"/fonts/dejavu/DejaVuSans.ttf", true},
        Case{"/fonts/dejavu/DejaVuSans-ExtraLight.ttf", false},
        Case{"/fonts/wqy/wqy-microhei.ttc", true}, Case{"/bundle/fonts/Spoon.ttf", true}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(rules.accepts(c.file), c.accepted);
  }
  // With no rules at all, nothing is rejected.
  EXPECT_TRUE(FontFileRules::parse("<fontconfig/>").accepts("/fonts/any.ttf"));
}

// The set holds a regular and a bold face per family, so a light face name draws with the
// regular one, whatever else the machine has installed (a hairline extra-light face made the
// memory figure all but unreadable).
TEST(FontRegistryTest, LightFaceNamesDrawWithTheRegularFace) {
  const std::string text = "Free memory 1234MB";
  for (const char* name : {"Helvetica-Light", "HelveticaNeue-Light", "HelveticaNeue-UltraLight"}) {
    SCOPED_TRACE(name);
    // Compares width and height together; a lighter face with other advances would change the
    // width.
    EXPECT_EQ(sizeWithFont(text, Font::fontWithName(name, 16)),
              sizeWithFont(text, Font::systemFontOfSize(16)));
  }
}

// Checks the face that is asked for, not the one drawn: HelveticaNeue-Light keeps its weight of
// 300 here, although the set holds only regular and bold faces to draw it with. Names with no
// counterpart in the set, such as "Gotham Rounded", fall to DejaVu Sans at 400.
TEST(FontRegistryTest, MapsTheAppsFaceNamesToFamiliesWeightsAndSlants) {
  struct Case {
    Font font;
    const char* family;  // first family of the list
    int weight;
    bool italic;
  };
  const Case cases[] = {
      {Font::systemFontOfSize(14), "DejaVu Sans", 400, false},
      {Font::boldSystemFontOfSize(14), "DejaVu Sans", 700, false},
      {Font::italicSystemFontOfSize(14), "DejaVu Sans", 400, true},
      {Font::fontWithName("Helvetica", 14), "DejaVu Sans", 400, false},
      {Font::fontWithName("Helvetica-Bold", 14), "DejaVu Sans", 700, false},
      {Font::fontWithName("HelveticaNeue-Light", 14), "DejaVu Sans", 300, false},
      {Font::fontWithName("HelveticaNeue-UltraLight", 14), "DejaVu Sans", 200, false},
      {Font::fontWithName("HelveticaNeue-Medium", 14), "DejaVu Sans", 500, false},
      {Font::fontWithName("Arial-BoldItalicMT", 14), "DejaVu Sans", 700, true},
      {Font::fontWithName("Gotham Rounded", 14), "DejaVu Sans", 400, false},
      {Font::fontWithName("Spoon", 40), "DejaVu Sans", 400, false},
      {Font::fontWithName("Courier-Bold", 14), "DejaVu Sans Mono", 700, false},
      {Font::fontWithName("TimesNewRomanPSMT", 14), "DejaVu Serif", 400, false},
      {Font::fontWithName("STHeitiSC-Medium", 14), "WenQuanYi Micro Hei", 500, false},
      {Font::fontWithName("DejaVu Serif", 14), "DejaVu Serif", 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.fontName());
    const FontFace face = FontRegistry::shared().faceForFont(c.font);
    // The families form a comma-separated list. Without a comma, find answers npos and substr
    // takes the whole string, so a single family compares correctly too.
    EXPECT_EQ(face.families.substr(0, face.families.find(',')), c.family);
    EXPECT_NE(face.families.find(FontRegistry::kFallbackFamily), std::string::npos)
        << "CJK text always has a fallback";
    EXPECT_EQ(face.weight, c.weight);
    EXPECT_EQ(face.italic, c.italic);
  }
}

TEST(TextMetricsTest, LongerTextAndLargerFontsAreWider) {
  const Size a = sizeWithFont("Boost", kBody);
  const Size b = sizeWithFont("Boost memory", kBody);
  const Size c = sizeWithFont("Boost memory", Font::systemFontOfSize(34));
  const Size bold = sizeWithFont("Boost memory", Font::boldSystemFontOfSize(17));
  EXPECT_GT(a.width, 0);
  EXPECT_GT(b.width, a.width);
  EXPECT_EQ(a.height, b.height) << "one line either way";
  // The size doubles from 17 to 34, but both measurements are rounded up to whole points, so the
  // test asks for 1.8 times rather than exactly 2.
  EXPECT_GT(c.width, b.width * 1.8);
  EXPECT_GT(c.height, b.height * 1.8);
  EXPECT_GT(bold.width, b.width);
  EXPECT_EQ(a.width, std::ceil(a.width)) << "whole points, as the phone answered";
  const Size empty = sizeWithFont("", kBody);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, a.height);
}

TEST(TextMetricsTest, ChineseTextRendersWithTheFallbackAndHasWidth) {
  const Size zh = sizeWithFont("内存加速", kBody);
  // Four full-width characters are each about one em wide; a missing-glyph box would be narrower
  // and the same for any text.
  EXPECT_GT(zh.width, 4 * 17 * 0.8);
  // At 17 points the two bounds are 54.4 and 81.6, around the 68 that four characters of exactly
  // one em would take.
  EXPECT_LT(zh.width, 4 * 17 * 1.2);
  EXPECT_NE(sizeWithFont("内存", kBody).width, sizeWithFont("加速优化", kBody).width);
}

TEST(TextMetricsTest, WrappingToAWidthAddsLines) {
  const std::string text =
      "Tidora frees memory held by apps you are not using and cleans the storage they leave";
  const double line = sizeWithFont("x", kBody).height;
  struct Case {
    double width;
    TextBreak mode;
    int minLines;
  };
  const Case cases[] =
      {
          {2000, TextBreak::WordWrap, 1}, {300, TextBreak::WordWrap, 2},
          {120, TextBreak::WordWrap, 5},  {120, TextBreak::CharWrap, 4},
          {40, TextBreak::WordWrap, 10},  // words longer than the width still break
      };
  // Word-wrapped cases come in order of falling width, 2000 down to 40, so each must be strictly
  // taller than the one before. The CharWrap case stays out of the chain, because breaking
  // anywhere can fill lines better and come out shorter than word wrapping at the same width.
  double previousHeight = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Size s = sizeWithFont(text, kBody, Size{c.width, 0}, c.mode);
    EXPECT_LE(s.width, c.width);
    // The one point of slack covers rounding: line is one line's height rounded up, while s.height
    // is rounded once for the whole text. With real lines of 19.8, five take 99, not 5 * 20.
    EXPECT_GE(s.height, c.minLines * line - 1);
    if (c.mode == TextBreak::WordWrap) {
      EXPECT_GT(s.height, previousHeight);
      previousHeight = s.height;
    }
  }
  // A height limit keeps whole lines only.
  const Size limited = sizeWithFont(text, kBody, Size{120, line * 2.5}, TextBreak::WordWrap);
  // Two and a half lines of room hold two whole lines; the half line is not used.
  EXPECT_NEAR(limited.height, 2 * line, 1.0);
  // Explicit newlines start lines even without a width.
  EXPECT_NEAR(sizeWithFont("a\nb\nc", kBody, Size{0, 0}).height, 3 * line, 1.0);
}

TEST(TextMetricsTest, TruncationKeepsOneLineWithinTheWidth) {
  const std::string text = "storageClean_cleanComplete and a long tail of words";
  const Size natural = sizeWithFont(text, kBody);
  // This overload sets maxLines to 1, so even WordWrap must stay on one line of the natural
  // height. The lower bound of 50 catches a cut that throws away far more text than the width
  // requires.
  for (TextBreak mode : {TextBreak::TruncateTail, TextBreak::TruncateHead,
                         TextBreak::TruncateMiddle, TextBreak::Clip, TextBreak::WordWrap}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const Size s = sizeWithFont(text, kBody, 100.0, mode);
    EXPECT_LE(s.width, 100);
    EXPECT_GT(s.width, 50);
    EXPECT_EQ(s.height, natural.height);
  }
  TextOptions options;
  options.font = kBody;
  options.maxLines = 1;
  options.width = 100;
  options.lineBreak = TextBreak::TruncateTail;
  EXPECT_TRUE(layoutText(text, options).truncated);
  // The natural width is already rounded up, and one point more makes sure the line fits without
  // an ellipsis.
  options.width = natural.width + 1;
  EXPECT_FALSE(layoutText(text, options).truncated);

  // Two lines with a tail ellipsis on the second.
  options.maxLines = 2;
  options.width = 150;
  const TextBox two = layoutText(text, options);
  EXPECT_EQ(two.lineCount, 2);
  EXPECT_TRUE(two.truncated);
  EXPECT_LE(two.size.width, 150);
}

TEST(TextMetricsTest, ShrinkToFitPicksTheLargestSizeThatFits) {
  const std::string title = "Storage Clean Complete";
  const Font font = Font::systemFontOfSize(20);
  const double natural = sizeWithFont(title, font).width;
  struct Case {
    double width;
    double minimum;
  };
  const Case cases[] = {
      {natural + 5, 10}, {natural * 0.75, 10}, {natural * 0.5, 8}, {natural * 0.2, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    double actual = 0;
    const Size s = sizeWithFont(title, font, c.minimum, &actual, c.width, TextBreak::TruncateTail);
    EXPECT_LE(s.width, std::ceil(c.width));
    EXPECT_GE(actual, c.minimum);
    EXPECT_LE(actual, 20);
    if (c.width >= natural) {
      EXPECT_EQ(actual, 20);
    } else if (actual > c.minimum) {
      // It fits, and a size a step larger would not.
      EXPECT_LE(naturalTextWidth(title, font, actual), c.width);
      // The search need not hit the exact limit, so the answer counts as the largest if 0.2 points
      // more no longer fits. Unrounded widths are used because whole points would hide so small a
      // step.
      EXPECT_GT(naturalTextWidth(title, font, actual + 0.2), c.width);
    } else {
      EXPECT_EQ(actual, c.minimum) << "too narrow even at the minimum";
    }
    // Compared exactly, since both functions read the font size from a layout with the same width
    // and minimum.
    EXPECT_EQ(fittingFontSize(title, font, c.minimum, c.width), actual);
  }
}

TEST(TextMetricsTest, BrokenUtf8StillMeasuresTheRest) {
  // The bytes 0xff and 0xfe never occur in valid UTF-8. "ed" must stay a separate literal: e and d
  // are hex digits, and written directly after \xfe they would become part of the escape.
  const std::string broken = std::string("Boost") + "\xff\xfe" + "ed";
  const Size s = sizeWithFont(broken, kBody);
  // Wider than "Boosted" means the bad bytes take up room of their own and the letters after them
  // are still measured.
  EXPECT_GT(s.width, sizeWithFont("Boosted", kBody).width);
  EXPECT_EQ(s.height, sizeWithFont("Boosted", kBody).height);
  // These are the first two of the three bytes of 内. The length is given so that the view ends
  // inside the character.
  EXPECT_GT(sizeWithFont(std::string_view("\xe5\x86", 2), kBody).width, 0)
      << "a character cut in half";
}

TEST(TextMetricsTest, LineMetricsGrowWithTheSize) {
  const Font small = Font::systemFontOfSize(10);
  const Font large = Font::systemFontOfSize(20);
  EXPECT_GT(lineHeight(small), 10);
  EXPECT_NEAR(lineHeight(large), 2 * lineHeight(small), 0.5);
  // The descent is computed as height minus ascent, so only floating-point error can separate the
  // sum from the height.
  EXPECT_NEAR(ascender(large) + descender(large), lineHeight(large), 1e-6);
  EXPECT_GT(ascender(large), descender(large));
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A text of thousands of paragraphs lays out as its paragraphs do one by one: each line counted
// once, one under the other, the widest one measured wherever it stands, and the limits of lines
// and height counted over the whole text.
TEST(TextMetricsTest, ManyParagraphsLayOutAsEachDoes) {
  TextOptions options;
  options.font = kBody;
  options.width = 300;
  // Taken from layoutText, which does not round, because an error of a fraction of a point would
  // grow 2000-fold in the heights below.
  const double line = layoutText("x", options).size.height;
  const std::string longLast = "the widest line of all";
  const double longWidth = layoutText(longLast, options).size.width;
  // Two words a line wide: each paragraph wraps onto two lines.
  const std::string twoWords = "wrapped words";
  TextOptions narrow = options;
  // One point more than "wrapped" alone lets that word fit but not both words. The assertion below
  // stops the test if this fails, as the expected line counts rest on it.
  narrow.width = layoutText("wrapped", options).size.width + 1;
  ASSERT_EQ(layoutText(twoWords, narrow).lineCount, 2);

  struct Case {
    const char* name;
    std::string text;
    TextOptions options;
    int lines;
    bool truncated;
    double width;  // 0: not checked
  };
  TextOptions limitedLines = options;
  limitedLines.maxLines = 3;
  limitedLines.lineBreak = TextBreak::TruncateTail;
  TextOptions limitedHeight = options;
  // Room for ten and a half lines, of which ten whole ones are kept.
  limitedHeight.height = line * 10.5;
  TextOptions ellipsizedHeight = limitedHeight;
  ellipsizedHeight.lineBreak = TextBreak::TruncateTail;
  TextOptions unlimited = options;
  unlimited.width = 0;
  // A break at the end opens one more, empty paragraph: 2000 times "line\n" makes 2001 lines, and
  // 3000 bare breaks make 3001. The wrapping case has 999 paragraphs plus a last one, each on two
  // lines, hence 2000. The cases limited by lines or height are the ones that drop text, so they
  // alone expect truncated.
  const Case cases[] = {
      {"line feeds, one at the end", repeated("line\n", 2000), options, 2001, false, 0},
      {"carriage returns and line feeds", repeated("line\r\n", 2000), options, 2001, false, 0},
      {"no break at the end", repeated("line\n", 1999) + "line", options, 2000, false, 0},
      {"the widest line last", repeated("line\n", 1999) + longLast, options, 2000, false,
       longWidth},
      {"paragraphs that wrap", repeated(twoWords + "\n", 999) + twoWords, narrow, 2000, false, 0},
      {"empty paragraphs", repeated("\n", 3000), options, 3001, false, 0},
      {"a number of lines", repeated("line\n", 2000), limitedLines, 3, true, 0},
      {"a height", repeated("line\n", 2000), limitedHeight, 10, true, 0},
      {"a height with an ellipsis", repeated("line\n", 2000), ellipsizedHeight, 10, true, 0},
      {"no width", repeated("line\n", 1999) + longLast, unlimited, 2000, false, longWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextBox box = layoutText(c.text, c.options);
    EXPECT_EQ(box.lineCount, c.lines);
    EXPECT_EQ(box.truncated, c.truncated);
    // The slack grows with the lines, to about 2 points for 2000 of them. That is still far less
    // than one line at 17 points, so a line lost or counted twice fails the check.
    EXPECT_NEAR(box.size.height, c.lines * line, 0.001 * c.lines);
    if (c.width > 0) {
      // Exact, because the widest line must measure the same among 1999 others as it does alone.
      EXPECT_DOUBLE_EQ(box.size.width, c.width);
    }
  }
}

}  // namespace
}  // namespace platform::ui
