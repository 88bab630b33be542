/*
 * Checks the parsers on literal texts and on EDID blocks built in memory, and the derived diagonal
 * and model on structs filled by hand. No test touches the real /sys or /etc, so the results do
 * not depend on the machine that runs them. The table cases stream their input into the failure
 * message to show which row broke.
 */
#include "platform/system/MachineInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(MachineInfoTest, DmiStandInsNameNothing) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"Quill Book 14 Gen 2\n", "Quill Book 14 Gen 2"},
      {"  Standard PC (2009)  \n", "Standard PC (2009)"},
      {"To Be Filled By O.E.M.\n", ""},
      {"to be filled by o.e.m.\n", ""},
      {"System Product Name\n", ""},
      {"Default string\n", ""},
      {"\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dmiName(c.text), c.name) << c.text;
  // The explicit length of 7 keeps the two NULs in the view; built from a plain C string it would
  // end at "Board".
  EXPECT_EQ(dmiName(std::string_view("Board\0\0", 7)), "Board");
}

TEST(MachineInfoTest, OsReleaseNamePrefersThePrettyName) {
  struct Case {
    const char* text;
    const char* name;
  };
  // NAME comes before PRETTY_NAME in the first case, which shows that the choice goes by key and
  // not by position.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"# comment\nPRETTY_NAME='Alpine Linux v3.19'\n", "Alpine Linux v3.19"},
      {"PRETTY_NAME=Arch\\ Linux\n", "Arch Linux"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\" ignored\n", "Say \"hi\""},
      {"NAME=Fedora\nVERSION=\"39 (Workstation Edition)\"\n", "Fedora 39 (Workstation Edition)"},
      {"NAME=Gentoo\n", "Gentoo"},
      {"ID=debian\nVERSION_ID=12\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseOsReleaseName(c.text), c.name) << c.text;
}

TEST(MachineInfoTest, DisplayModeIsWidthByHeight) {
  EXPECT_EQ(parseDisplayMode("1920x1080\n"), (std::pair{1920, 1080}));
  EXPECT_EQ(parseDisplayMode("1920x1080i"), (std::pair{1920, 1080}));
  // These fail for a missing "x", an empty or zero side, text that is no number, and a width above
  // 65535.
  for (const char* bad : {"", "1920", "x1080", "0x0", "1920x", "wide x tall", "99999x1"}) {
    EXPECT_EQ(parseDisplayMode(bad), std::nullopt) << bad;
  }
}

// An EDID block of 128 bytes with the given basic size (cm) and first detailed timing size
// (mm); a pixel clock of 0 makes that descriptor a text one.
std::vector<uint8_t> edid(int widthCm, int heightCm, int widthMm, int heightMm,
                          bool timing = true) {
  std::vector<uint8_t> block(128, 0);
  const uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), block.begin());
  block[21] = static_cast<uint8_t>(widthCm);
  block[22] = static_cast<uint8_t>(heightCm);
  // One nonzero clock byte is enough for the parser to read the descriptor as a timing.
  if (timing) block[54] = 0x3A;
  block[66] = static_cast<uint8_t>(widthMm & 0xFF);
  block[67] = static_cast<uint8_t>(heightMm & 0xFF);
  // Packs the high 4 bits of both sizes into one byte: 597 by 336 mm is 0x255 by 0x150, which
  // gives 0x21 here and 0x55 and 0x50 above.
  block[68] = static_cast<uint8_t>(((widthMm >> 8) << 4) | (heightMm >> 8));
  return block;
}

TEST(MachineInfoTest, EdidSizeFromTheTimingElseTheBasicSize) {
  using Size = std::optional<std::pair<int, int>>;
  EXPECT_EQ(parseEdidSize(edid(34, 19, 344, 194)), (Size{{344, 194}}));
  EXPECT_EQ(parseEdidSize(edid(60, 34, 597, 336)), (Size{{597, 336}}));
  EXPECT_EQ(parseEdidSize(edid(53, 30, 0, 0)), (Size{{530, 300}})) << "no size in the timing";
  // The block still holds 344 by 194 in the timing's bytes, so this fails if the parser ignores
  // the zero clock.
  EXPECT_EQ(parseEdidSize(edid(53, 30, 344, 194, false)), (Size{{530, 300}}))
      << "a text descriptor first";
  EXPECT_EQ(parseEdidSize(edid(0, 0, 0, 0)), std::nullopt) << "a projector";
  EXPECT_EQ(parseEdidSize(edid(79, 0, 0, 0)), std::nullopt) << "an aspect ratio only";
  std::vector<uint8_t> noHeader = edid(34, 19, 344, 194);
  noHeader[1] = 0;
  EXPECT_EQ(parseEdidSize(noHeader), std::nullopt);
  const std::vector<uint8_t> whole = edid(34, 19, 344, 194);
  // The first 100 bytes include the header and the timing's size, yet a block under 128 bytes is
  // refused as a whole.
  EXPECT_EQ(parseEdidSize(std::span(whole).first(100)), std::nullopt);

  DisplayInfo laptop;
  laptop.widthMm = 344;
  laptop.heightMm = 194;
  EXPECT_NEAR(laptop.diagonalInches(), 15.55, 0.01);
  EXPECT_EQ(DisplayInfo{}.diagonalInches(), 0);
}

TEST(MachineInfoTest, ModelIsTheFirstNameKnown) {
  // Names are added from the lowest rank to the highest, so each new one has to take over from
  // those already set.
  MachineInfo machine;
  machine.vendor = "V";
  EXPECT_EQ(machine.model(), "V");
  machine.deviceTreeModel = "D";
  EXPECT_EQ(machine.model(), "D");
  machine.boardName = "B";
  EXPECT_EQ(machine.model(), "B");
  machine.productName = "P";
  EXPECT_EQ(machine.model(), "P");
  EXPECT_EQ(MachineInfo{}.model(), "");
}

}  // namespace
}  // namespace platform
