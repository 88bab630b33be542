/*
 * Checks drawings pixel by pixel. Most tests build a small view tree, have Renderer turn it into
 * an Image in memory, and then probe single points, measure the box of matching pixels, or compare
 * the whole bitmap with another one. One shared Fixture serves the point probes, the
 * stored-reference test, the sensitivity test and the PNG round trip, so moving a view in it
 * affects all of them and the reference file too. The animation tests advance a clock with runTo
 * before drawing, since presentation values depend on the moment. The rest cover the image
 * comparison itself and the rectangle arithmetic of content modes.
 */
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageComparison.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

namespace fs = std::filesystem;

// The stored reference of the fixture below, drawn at scale 2. When a deliberate change to the
// renderer changes it, the failing test leaves the new drawing in a temporary folder and names
// it; look at it, then copy it over the reference.
fs::path referencePath() {
  return platform::testing::sourcePath("platform/ui/testdata") / "render_fixture.png";
}

// Anti-aliased edges and glyphs may move by a shade between library builds; a real change moves
// far more than this share of the pixels by far more than this.
constexpr int kChannelTolerance = 8;
// The fixture drawing has 240 x 240 = 57,600 pixels, so this share lets 115 of them differ by more
// than the channel tolerance.
constexpr double kMaxDifferingShare = 0.002;

// Packs a pixel as alpha, red, green, blue from the high byte down, with alpha fixed at 255:
// opaque(255, 0, 0) is 0xffff0000. Image::withPixels takes pixels in this form.
uint32_t opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xff000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// A view that draws text, as labels will.
class TextView : public View {
 public:
  TextView(const Rect& frame, std::string text, TextOptions options, Color color)
      : View(frame), text_(std::move(text)), options_(options), color_(color) {}
  void draw(RenderContext& context) override {
    // The context gets a pointer to this local, so the pointer is valid only until draw returns.
    const TextShadow shadow{Color::black().withAlpha(0.4), Size{0, 1}};
    context.drawTextCentered(text_, bounds(), options_, color_, &shadow);
  }

 private:
  std::string text_;
  TextOptions options_;
  Color color_;
};

// A view that shows an image in a content mode, as image views will.
class PictureView : public View {
 public:
  PictureView(const Rect& frame, std::shared_ptr<Image> image, ContentMode mode)
      : View(frame), image_(std::move(image)) {
    setContentMode(mode);
  }
  void draw(RenderContext& context) override {
    // A null image draws nothing and leaves the view's background showing.
    if (image_) context.drawImage(*image_, bounds(), contentMode());
  }

 private:
  std::shared_ptr<Image> image_;
};

// 6 x 6 pixels: red corners (2 x 2), green edges, a blue middle; with 2-point caps all round the
// corners stay red however large it is drawn.
std::shared_ptr<Image> ninePatchSource() {
  std::vector<uint32_t> px;
  // Rows are the outer loop, so the pixel at (x, y) lands at index y * 6 + x.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Columns 0, 1, 4 and 5 are edges and 2 and 3 the middle; rows divide the same way.
      const bool edgeX = x < 2 || x >= 4;
      const bool edgeY = y < 2 || y >= 4;
      // Edge in both directions makes a corner, in one direction a side, in neither the middle:
      // (0, 0) is red, (3, 1) green, (3, 3) blue.
      px.push_back(edgeX && edgeY   ? opaque(255, 0, 0)
                   : edgeX || edgeY ? opaque(0, 255, 0)
                                    : opaque(0, 0, 255));
    }
  }
  // The insets equal the width of the coloured edge. With larger caps some of the middle would
  // stay unstretched; with smaller ones the red corners would grow with the view and the probes on
  // the caps and edges would no longer hold.
  return Image::withPixels(6, 6, std::move(px))->resizableImage(EdgeInsets{2, 2, 2, 2});
}

// A 4 x 4 point checker of yellow and black 2 x 2 squares, at scale 1.
std::shared_ptr<Image> checker() {
  std::vector<uint32_t> px;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Integer division groups the pixels in twos: (0, 0) sums to 0 and is yellow, (2, 0) sums to
      // 1 and is black, (2, 2) sums to 2 and is yellow again.
      px.push_back(((x / 2) + (y / 2)) % 2 ? opaque(0, 0, 0) : opaque(255, 255, 0));
    }
  }
  return Image::withPixels(4, 4, std::move(px));
}

// The fixture: one of each thing the renderer draws, on a 120 x 120 point dark background.
struct Fixture {
  // The views are kept as members so that a test can alter one of them after construction and then
  // draw the root again.
  std::shared_ptr<View> root;
  std::shared_ptr<View> strip, pattern, rounded, clippedChild, rotated, translucent, hidden, nine,
      missing, wrapped;

  // The order of the addSubview calls is the drawing order, back to front. It matters where frames
  // overlap, as those of hidden and nine do. The probes in the tests below are worked out from the
  // frames given here.
  Fixture() {
    root = std::make_shared<View>(Rect::make(0, 0, 120, 120));
    root->setBackgroundColor(Color::rgb(48, 50, 58));

    strip = std::make_shared<View>(Rect::make(0, 0, 120, 22));
    strip->setBackgroundColor(Color::rgb(17, 95, 177));
    TextOptions title;
    title.font = Font::boldSystemFontOfSize(12);
    title.alignment = TextAlign::Center;
    title.maxLines = 1;
    title.lineBreak = TextBreak::TruncateTail;
    // The title's view spans points 20 to 100, which is pixels 40 to 200 at scale 2; the text test
    // counts white pixels against those limits.
    strip->addSubview(std::make_shared<TextView>(Rect::make(20, 0, 80, 22), "Tidora 加速", title,
                                                 Color::white()));
    root->addSubview(strip);

    pattern = std::make_shared<View>(Rect::make(4, 26, 30, 30));
    pattern->setBackgroundColor(Color::pattern(checker()));
    root->addSubview(pattern);

    rounded = std::make_shared<View>(Rect::make(40, 26, 36, 30));
    rounded->setBackgroundColor(Color::rgb(246, 142, 18));
    rounded->layer().setCornerRadius(8);
    rounded->layer().setBorderWidth(2);
    rounded->layer().setBorderColor(Color::white());
    rounded->setClipsToBounds(true);
    // In root coordinates this child covers (64, 44) to (84, 64) while its parent ends at (76,
    // 56). Point (68, 48) therefore shows the child, and (70, 60) lies in the child but must show
    // the background because the parent clips.
    clippedChild = std::make_shared<View>(Rect::make(24, 18, 20, 20));
    clippedChild->setBackgroundColor(Color::rgb(200, 0, 0));
    rounded->addSubview(clippedChild);
    root->addSubview(rounded);

    rotated = std::make_shared<View>(Rect::make(84, 28, 24, 24));
    rotated->setBackgroundColor(Color::rgb(6, 134, 73));
    // Turned by 45 degrees about its centre (96, 40), the 24-point square reaches 12 * sqrt(2),
    // about 17 points, up, down and sideways. Its tip stands near y = 23, above the frame's top at
    // 28, while the frame's corners become empty.
    rotated->setTransform(AffineTransform::rotation(std::numbers::pi / 4));
    root->addSubview(rotated);

    translucent = std::make_shared<View>(Rect::make(4, 60, 40, 24));
    translucent->setBackgroundColor(Color::white());
    // Half white over the background gives (255 + 48) / 2 = 151.5 for red, and 152.5 and 156.5 for
    // green and blue, hence the probe's 152, 153, 157.
    translucent->setAlpha(0.5);
    root->addSubview(translucent);

    // The nine patch added next covers y 62 to 82 of this view's 60 to 84, so a wrongly drawn red
    // would show just in the 2-point strips above and below it. The probe at y = 83.2 reads the
    // lower strip.
    hidden = std::make_shared<View>(Rect::make(50, 60, 24, 24));
    hidden->setBackgroundColor(Color::rgb(255, 0, 0));
    hidden->setHidden(true);
    root->addSubview(hidden);

    nine = std::make_shared<PictureView>(Rect::make(50, 62, 30, 20), ninePatchSource(),
                                         ContentMode::ScaleToFill);
    root->addSubview(nine);

    missing = std::make_shared<PictureView>(
        Rect::make(84, 60, 32, 26), Image::missing("navSettings.png"), ContentMode::ScaleAspectFit);
    root->addSubview(missing);

    TextOptions body;
    body.font = Font::systemFontOfSize(10);
    body.maxLines = 2;
    body.lineBreak = TextBreak::WordWrap;
    wrapped = std::make_shared<TextView>(Rect::make(4, 90, 112, 28),
                                         "Memory boosted 内存已释放 and storage cleaned", body,
                                         Color::rgb(230, 230, 230));
    root->addSubview(wrapped);
  }

  // Every call takes a fresh snapshot at model values, so changes made to the views since the last
  // call show up. The default scale has to agree with the stored reference, because images of
  // different sizes do not match.
  std::shared_ptr<Image> draw(double scale = 2) const { return Renderer::snapshot(*root, scale); }
};

// The colour at point (x, y) of a scale-2 drawing, sampled in the middle of the point.
Rgba8 at(const Image& image, double x, double y) {
  // Multiplying by the image's own scale lets the same point coordinates serve drawings at other
  // scales too. The cast drops the fraction: (60, 83.2) at scale 2 reads pixel (120, 166).
  return image.pixelAt(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

// Alpha is compared as well, so a colour that is right but see-through fails. The checks are
// non-fatal, so one run reports each channel that is off.
void expectColor(Rgba8 actual, Rgba8 expected, int tolerance, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
  EXPECT_NEAR(actual.a, expected.a, tolerance) << what;
}

TEST(RendererTest, DrawsEachKindOfContentWhereItBelongs) {
  Fixture f;
  auto image = f.draw();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->pixelWidth(), 240);
  ASSERT_EQ(image->pixelHeight(), 240);
  const Rgba8 background{48, 50, 58, 255};
  struct Probe {
    const char* what;
    double x, y;
    Rgba8 expected;
    int tolerance;
  };
  // The pattern probes also fix where tiling begins. The view stands at (4, 26), so (6.5, 26.5) is
  // 2.5 points into the first tile and black, and (8.5, 30.5) is 4.5 points in both ways, the
  // start of the next tile. Tiles counted from the root's corner would make (4.5, 26.5) black,
  // since 26.5 falls 2.5 points into a tile. Tolerances are wider where a probe sits close to an
  // anti-aliased edge.
  const Probe probes[] = {
      {"strip, left of the title", 3, 3, {17, 95, 177, 255}, 2},
      {"pattern, first yellow tile", 4.5, 26.5, {255, 255, 0, 255}, 2},
      {"pattern, the black tile beside it", 6.5, 26.5, {0, 0, 0, 255}, 2},
      {"pattern, tiles repeat every 4 points", 8.5, 30.5, {255, 255, 0, 255}, 2},
      {"rounded view, inside", 50, 36, {246, 142, 18, 255}, 2},
      {"rounded view, cut corner", 40.5, 26.5, background, 2},
      {"rounded view, white border", 58, 26.5, {255, 255, 255, 255}, 2},
      {"clipped child, inside its parent", 68, 48, {200, 0, 0, 255}, 2},
      {"clipped child, outside its parent", 70, 60, background, 2},
      {"rotated view, centre", 96, 40, {6, 134, 73, 255}, 2},
      {"rotated view, unrotated corner now empty", 85, 29, background, 2},
      {"rotated view, tip beyond the frame", 96, 24, {6, 134, 73, 255}, 40},
      {"half-transparent white", 10, 70, {152, 153, 157, 255}, 3},
      {"hidden view is not drawn", 60, 83.2, background, 2},
      {"nine patch, top left cap", 50.5, 62.5, {255, 0, 0, 255}, 2},
      {"nine patch, bottom right cap", 79.5, 81.5, {255, 0, 0, 255}, 2},
      {"nine patch, stretched top edge", 65, 62.5, {0, 255, 0, 255}, 2},
      {"nine patch, stretched middle", 65, 72, {0, 0, 255, 255}, 2},
      {"missing image, border of the marker", 84.5, 73, {255, 0, 255, 255}, 60},
  };
  for (const Probe& p : probes) expectColor(at(*image, p.x, p.y), p.expected, p.tolerance, p.what);
}

TEST(RendererTest, TextIsDrawnInsideItsViewInTheTextColour) {
  Fixture f;
  auto image = f.draw();
  ASSERT_TRUE(image);
  // Count near-white pixels in the title's band and outside it.
  auto whitish = [](Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; };
  // The scanned rows are the strip's 22 points at scale 2. Pixels outside the title's view on
  // either side, right as well as left, go into leftOfTitle. The strip's blue has a red value of
  // 17 and so is not counted as white.
  int inTitle = 0, leftOfTitle = 0;
  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 240; ++x) {
      if (!whitish(image->pixelAt(x, y))) continue;
      (x >= 40 && x < 200 ? inTitle : leftOfTitle)++;
    }
  }
  EXPECT_GT(inTitle, 100) << "the title shows";
  EXPECT_EQ(leftOfTitle, 0) << "centred text stays in its view";
  // Rows 180 to 235 and columns 8 to 231 are the body view's frame (4, 90, 112, 28) at scale 2.
  // The text's red is 230 and the background's 48, so a red above 150 marks ink; each such pixel
  // adds 1.
  int inBody = 0;
  for (int y = 180; y < 236; ++y) {
    for (int x = 8; x < 232; ++x) inBody += image->pixelAt(x, y).r > 150;
  }
  EXPECT_GT(inBody, 200) << "the wrapped body text shows";
}

TEST(RendererTest, MatchesTheStoredReference) {
  Fixture f;
  auto actual = f.draw();
  ASSERT_TRUE(actual);
  std::string error;
  auto expected = Image::withContentsOfFile(referencePath(), &error);
  // The null test comes first, so an unreadable reference counts as a mismatch and goes on to the
  // report instead of being dereferenced.
  const bool matches =
      expected && imagesMatch(*actual, *expected, kChannelTolerance, kMaxDifferingShare);
  if (!matches) {
    // This folder is not removed by the test, so the drawing is still there to look at after the
    // run.
    auto dir = createTemporaryDirectory(fs::temp_directory_path(), "tidora-render-");
    ASSERT_TRUE(dir);
    actual->writePng(*dir / "render_fixture.png");
    // Without a reference there is nothing to compare, so zeros are reported, and the error text
    // from loading tells that case from a real difference in pixels.
    const ImageDifference d =
        expected ? compareImages(*actual, *expected, kChannelTolerance) : ImageDifference{};
    FAIL() << "the drawing differs from " << referencePath() << " (" << error << "; "
           << d.differingPixels << " pixels, largest channel difference " << d.maxChannelDelta
           << "); the new drawing is " << (*dir / "render_fixture.png");
  }
}

// Guards the two thresholds from the other side: if they were loosened until one of these edits
// passed as equal, this test would fail.
TEST(RendererTest, TheComparisonCatchesSmallChangesToTheScreen) {
  auto expected = Image::withContentsOfFile(referencePath());
  ASSERT_TRUE(expected) << "the reference is missing: " << referencePath();
  struct Change {
    const char* what;
    std::function<void(Fixture&)> apply;
  };
  // Each edit must push more than 115 pixels past a channel difference of 8. The darker strip
  // changes green by 15 and blue by 17 over an area of 240 x 44 pixels. The hidden view, once
  // shown, adds its two uncovered strips, 24 x 2 points each, or 384 pixels together.
  const Change changes[] = {
      {"a strip colour a little darker",
       [](Fixture& f) { f.strip->setBackgroundColor(Color::rgb(17, 80, 160)); }},
      {"a view moved by two points",
       [](Fixture& f) {
         // The view's centre is (58, 41), so y keeps its value and the move is purely sideways.
         f.rounded->setCenter(Point{f.rounded->center().x + 2, 41});
       }},
      {"a hidden view shown", [](Fixture& f) { f.hidden->setHidden(false); }},
      {"a border gone", [](Fixture& f) { f.rounded->layer().setBorderWidth(0); }},
      {"a different rotation",
       [](Fixture& f) { f.rotated->setTransform(AffineTransform::rotation(0.3)); }},
      {"one character of text changed",
       [](Fixture& f) {
         // TextView has no way to change its text, so the view is replaced by one with the same
         // frame, font and colour.
         f.wrapped->removeFromSuperview();
         TextOptions body;
         body.font = Font::systemFontOfSize(10);
         body.maxLines = 2;
         f.root->addSubview(std::make_shared<TextView>(
             Rect::make(4, 90, 112, 28), "Memory boasted 内存已释放 and storage cleaned", body,
             Color::rgb(230, 230, 230)));
       }},
  };
  // A fresh fixture for each edit keeps the changes from adding up, so each one has to be noticed
  // by itself.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Fixture f;
    c.apply(f);
    auto actual = f.draw();
    ASSERT_TRUE(actual);
    EXPECT_FALSE(imagesMatch(*actual, *expected, kChannelTolerance, kMaxDifferingShare))
        << compareImages(*actual, *expected, kChannelTolerance).differingPixels;
  }
  // The control: the same fixture without an edit matches, so the mismatches above come from the
  // edits.
  Fixture unchanged;
  EXPECT_TRUE(imagesMatch(*unchanged.draw(), *expected, kChannelTolerance, kMaxDifferingShare));
  // A share of 1.0 would accept a difference in every pixel, so what makes this fail is the size,
  // 120 x 120 against 240 x 240.
  EXPECT_FALSE(imagesMatch(*unchanged.draw(1), *expected, kChannelTolerance, 1.0))
      << "a drawing of another size never matches";
}

TEST(ImageComparisonTest, CountsPixelsBeyondTheTolerance) {
  std::vector<uint32_t> base(100, opaque(100, 100, 100));
  auto reference = Image::withPixels(10, 10, base);
  struct Case {
    int changed;  // pixels altered
    int delta;    // added to the red channel
    int tolerance;
    int64_t differing;
    int maxDelta;
  };
  // A pixel counts when its difference is greater than the tolerance, not equal to it: a change of
  // 5 counts at tolerance 4 and not at 5. The largest difference is reported either way, so it is
  // still 5 where no pixel counts.
  const Case cases[] = {
      {0, 0, 0, 0, 0},        {3, 5, 4, 3, 5},     {3, 5, 5, 0, 5},
      {50, 100, 10, 50, 100}, {100, 1, 0, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.changed << " by " << c.delta);
    auto px = base;
    for (int i = 0; i < c.changed; ++i)
      px[i] = opaque(static_cast<uint8_t>(100 + c.delta), 100, 100);
    auto actual = Image::withPixels(10, 10, px);
    const ImageDifference d = compareImages(*actual, *reference, c.tolerance);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differingPixels, c.differing);
    EXPECT_EQ(d.maxChannelDelta, c.maxDelta);
    EXPECT_DOUBLE_EQ(d.differingShare, c.differing / 100.0);
  }
  // Also 100 pixels, but in another shape: width and height must each agree, not just their
  // product.
  auto other = Image::withPixels(5, 20, base);
  EXPECT_FALSE(compareImages(*other, *reference, 255).sameSize);
  EXPECT_FALSE(imagesMatch(*other, *reference, 255, 1.0));
}

TEST(RendererTest, SnapshotSizeScaleAlphaAndFailures) {
  auto view = std::make_shared<View>(Rect::make(10, 10, 30, 20));
  view->setBackgroundColor(Color::rgb(0, 0, 255));
  struct Case {
    double scale;
    int width, height;
  };
  // Pixel sizes are points times scale, 1.5 giving 45 x 30, while size() divides the scale out
  // again and stays 30 x 20.
  for (const Case& c : {Case{1, 30, 20}, Case{2, 60, 40}, Case{3, 90, 60}, Case{1.5, 45, 30}}) {
    auto image = Renderer::snapshot(*view, c.scale);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), c.width);
    EXPECT_EQ(image->pixelHeight(), c.height);
    EXPECT_EQ(image->size(), (Size{30, 20})) << "the snapshot's size is the view's in points";
  }
  // The view's own position and transform do not move its snapshot.
  view->setTransform(AffineTransform::rotation(1));
  // If the rotation by 1 radian about the centre were applied, this corner would be left uncovered
  // and transparent.
  EXPECT_EQ(Renderer::snapshot(*view, 1)->pixelAt(0, 0), (Rgba8{0, 0, 255, 255}));

  auto clear = std::make_shared<View>(Rect::make(0, 0, 4, 4));
  // A view without a background leaves the cleared bitmap visible: all zeros normally, black at
  // full alpha when opaque.
  EXPECT_EQ(Renderer::snapshot(*clear, 1)->pixelAt(1, 1), Rgba8{});
  EXPECT_EQ(Renderer::snapshot(*clear, 1, true)->pixelAt(1, 1), (Rgba8{0, 0, 0, 255}));

  auto faded = std::make_shared<View>(Rect::make(0, 0, 4, 4));
  faded->setBackgroundColor(Color::white());
  faded->setAlpha(0.5);
  // Unlike its position and transform, the alpha of the view asked for does apply: 255 * 0.5 is
  // 127.5, so 127 to 129 are accepted.
  EXPECT_NEAR(Renderer::snapshot(*faded, 1)->pixelAt(1, 1).a, 128, 1);
  faded->setHidden(true);
  EXPECT_NEAR(Renderer::snapshot(*faded, 1)->pixelAt(1, 1).a, 128, 1)
      << "the view asked for draws even when hidden, as a window does before it is shown";

  EXPECT_EQ(Renderer::snapshot(*std::make_shared<View>(Rect::make(0, 0, 0, 10))), nullptr);
  EXPECT_EQ(Renderer::snapshot(*view, 0), nullptr);
  EXPECT_EQ(Renderer::snapshot(*view, -2), nullptr);
  // NaN compares false with everything, so a check written as scale <= 0 would let it through; it
  // has to be refused like zero.
  EXPECT_EQ(Renderer::snapshot(*view, std::nan("")), nullptr);
}

TEST(RendererTest, RenderToPngWritesAFileThatReadsBack) {
  const platform::testing::ScopedTempDir dir;
  Fixture f;
  std::string error;
  ASSERT_TRUE(Renderer::renderToPng(*f.root, dir / "screen.png", 2, &error)) << error;
  auto back = Image::withContentsOfFile(dir / "screen.png");
  ASSERT_TRUE(back);
  // PNG is lossless, so no tolerance is allowed. The file was drawn opaque at presentation values
  // and draw() is transparent at model values; they agree because nothing is being animated and
  // the root's background covers every pixel.
  EXPECT_TRUE(imagesMatch(*back, *f.draw(), 0, 0.0));

  auto empty = std::make_shared<View>();
  EXPECT_FALSE(Renderer::renderToPng(*empty, dir / "empty.png", 2, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fileExists(dir / "empty.png"));
  // Missing parent folders are not created; the write fails and reports it.
  EXPECT_FALSE(Renderer::renderToPng(*f.root, dir / "no" / "such" / "folder.png", 2, &error));
}

// The box, in points of a scale-1 drawing, of the pixels that `match`; empty when none do.
Rect inkBox(const Image& image, const std::function<bool(Rgba8)>& match) {
  // The minimums start past the far edges and the maximums at -1, so the first match sets all
  // four, and x1 still below 0 afterwards means nothing matched.
  int x0 = image.pixelWidth(), y0 = image.pixelHeight(), x1 = -1, y1 = -1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if (!match(image.pixelAt(x, y))) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return Rect{};
  // The maximums are the last matching pixels themselves, hence the + 1: a single pixel at x = 3
  // gives minX 3, width 1 and maxX 4. No scale is applied, so a scale-2 drawing gives a box in
  // pixels.
  return Rect::make(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// On a black stage an edge pixel of white text counts once the text covers a little more than half
// of it.
bool whiteInk(Rgba8 p) {
  return p.r > 128 && p.g > 128 && p.b > 128;
}

std::shared_ptr<View> blackStage(double width, double height) {
  auto stage = std::make_shared<View>(Rect::make(0, 0, width, height));
  stage->setBackgroundColor(Color::black());
  return stage;
}

TEST(ToolkitViewsTest, LabelsAlignTheirTextAndCentreItVertically) {
  struct Case {
    TextAlignment alignment;
    double inkMinX, inkMaxX;  // bounds the ink must lie in
  };
  // The ranges overlap slightly to allow for glyph widths, yet a word with the wrong alignment
  // still leaves its range: text starting at the left edge falls below 30, and text ending at the
  // right edge goes past 90.
  const Case cases[] = {{TextAlignment::Left, 0, 40},
                        {TextAlignment::Center, 30, 90},
                        {TextAlignment::Right, 80, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    auto stage = blackStage(120, 40);
    auto label = std::make_shared<Label>(Rect::make(0, 0, 120, 40));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::white());
    label->setFont(Font::systemFontOfSize(14));
    label->setText("Clean");
    label->setTextAlignment(c.alignment);
    stage->addSubview(label);
    auto image = Renderer::snapshot(*stage, 1);
    const Rect ink = inkBox(*image, whiteInk);
    // An empty box is all zeros and would pass the horizontal limits of the left-aligned case, so
    // ink must be there first.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.minX(), c.inkMinX);
    EXPECT_LE(ink.maxX(), c.inkMaxX);
    EXPECT_NEAR(ink.midY(), 20, 4) << "one line, centred in the height";
  }
}

TEST(ToolkitViewsTest, LabelShadowShrinkAndDisabledColour) {
  auto stage = blackStage(200, 40);
  auto label = std::make_shared<Label>(Rect::make(0, 0, 60, 40));
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setShadowColor(Color::rgb(255, 0, 0));
  label->setShadowOffset(Size{0, 3});
  label->setFont(Font::systemFontOfSize(20));
  label->setAdjustsFontSizeToFitWidth(true);
  label->setText("Storage Clean Complete");
  stage->addSubview(label);
  auto image = Renderer::snapshot(*stage, 1);
  const Rect white = inkBox(*image, whiteInk);
  // Low green and blue keep the white text, and most of its blend with the shadow, out of the
  // shadow's box.
  const Rect red = inkBox(*image, [](Rgba8 p) { return p.r > 128 && p.g < 80 && p.b < 80; });
  ASSERT_FALSE(white.isEmpty());
  ASSERT_FALSE(red.isEmpty());
  EXPECT_GT(red.maxY(), white.maxY()) << "the shadow lies below the text";
  EXPECT_LE(white.maxX(), 60) << "the text shrank into the label's width";
  EXPECT_GT(white.width(), 40) << "and was not cut short";

  // The shadow goes away first, because the brightness below is read from the red channel and a
  // red shadow would add to it.
  label->setShadowColor(std::nullopt);
  label->setEnabled(false);
  auto dimmed = Renderer::snapshot(*stage, 1);
  int brightest = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) brightest = std::max<int>(brightest, dimmed->pixelAt(x, y).r);
  }
  EXPECT_GT(brightest, 60);
  EXPECT_LT(brightest, 140) << "a disabled label draws at half strength";
}

TEST(ToolkitViewsTest, ImageViewsDrawByContentModeAndMarkMissingImages) {
  std::vector<uint32_t> blue(100, opaque(0, 0, 255));
  auto image = Image::withPixels(10, 10, blue);
  struct Case {
    ContentMode mode;
    Point inside, outside;
  };
  // The 10 x 10 image stays its own size in the 40 x 40 view unless scaled: centred it covers 15
  // to 25, at the top left 0 to 10, at the bottom right 30 to 40. ScaleToFill leaves no uncovered
  // point, which -1 stands for.
  const Case cases[] = {
      {ContentMode::Center, {20, 20}, {5, 5}},
      {ContentMode::TopLeft, {5, 5}, {20, 20}},
      {ContentMode::BottomRight, {35, 35}, {20, 20}},
      {ContentMode::ScaleToFill, {2, 38}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto stage = blackStage(40, 40);
    auto view = std::make_shared<ImageView>(Rect::make(0, 0, 40, 40));
    view->setImage(image);
    view->setContentMode(c.mode);
    stage->addSubview(view);
    auto drawn = Renderer::snapshot(*stage, 1);
    EXPECT_EQ(at(*drawn, c.inside.x, c.inside.y), (Rgba8{0, 0, 255, 255}));
    if (c.outside.x >= 0) {
      EXPECT_EQ(at(*drawn, c.outside.x, c.outside.y), (Rgba8{0, 0, 0, 255}));
    }
  }

  auto stage = blackStage(60, 40);
  auto view = std::make_shared<ImageView>(Rect::make(10, 5, 40, 30));
  view->setImage(Image::namedOrMissing("noSuchImage.png"));
  stage->addSubview(view);
  auto drawn = Renderer::snapshot(*stage, 2);
  // The view's frame (10, 5, 40, 30) doubles to (20, 10, 80, 60) at scale 2.
  const Rect marker = inkBox(*drawn, [](Rgba8 p) { return p.r > 150 && p.g < 60 && p.b > 150; });
  EXPECT_EQ(marker, Rect::make(20, 10, 80, 60)) << "the marker covers the view, in pixels";
}

TEST(ToolkitViewsTest, ButtonsShowTheirTitleAndBackground) {
  auto stage = blackStage(100, 40);
  auto button = std::make_shared<Button>(Rect::make(10, 5, 80, 30), ButtonType::Custom);
  button->setTitle("OK", kControlStateNormal);
  button->setTitleColor(Color::rgb(255, 0, 0), kControlStateNormal);
  std::vector<uint32_t> green(16, opaque(0, 255, 0));
  button->setBackgroundImage(Image::withPixels(4, 4, green), kControlStateNormal);
  stage->addSubview(button);
  auto drawn = Renderer::snapshot(*stage, 1);
  // The low green limit keeps the button's green background out of the title's box. The button
  // spans 10 to 90 by 5 to 35, so its centre is (50, 20).
  const Rect red = inkBox(*drawn, [](Rgba8 p) { return p.r > 150 && p.g < 100; });
  ASSERT_FALSE(red.isEmpty());
  EXPECT_NEAR(red.midX(), 50, 3) << "the title is centred";
  EXPECT_NEAR(red.midY(), 20, 3);
  EXPECT_EQ(at(*drawn, 12, 7), (Rgba8{0, 255, 0, 255})) << "the background image fills the button";
  EXPECT_EQ(at(*drawn, 5, 5), (Rgba8{0, 0, 0, 255}));

  auto rounded = std::make_shared<Button>(Rect::make(10, 5, 80, 30), ButtonType::RoundedRect);
  auto stage2 = blackStage(100, 40);
  stage2->addSubview(rounded);
  auto box = Renderer::snapshot(*stage2, 1);
  EXPECT_EQ(at(*box, 50, 20), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(at(*box, 10, 5), (Rgba8{0, 0, 0, 255})) << "rounded corner";
}

TEST(ToolkitViewsTest, ButtonImagesDarkenWhenHighlightedAndFadeWhenDisabled) {
  auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    return Image::withPixels(4, 4, std::vector<uint32_t>(16, opaque(r, g, b)));
  };
  const auto green = solid(0, 255, 0);
  struct Case {
    const char* what;
    std::function<void(Button&)> setUp;
    Rgba8 expected;
  };
  // Green at 171 is about 255 * 0.67, a third of its light gone. The disabled 102 is 255 * 0.4, as
  // white laid over at 40 percent would give: red and blue rise from 0 while green is already
  // full.
  const Case cases[] = {
      {"normal", [](Button&) {}, {0, 255, 0, 255}},
      {"highlighted, no image of its own: darker",
       [](Button& b) { b.setHighlighted(true); },
       {0, 171, 0, 255}},
      {"highlighted without adjusting",
       [](Button& b) {
         b.setAdjustsImageWhenHighlighted(false);
         b.setHighlighted(true);
       },
       {0, 255, 0, 255}},
      {"highlighted with its own image: as it is",
       [&](Button& b) {
         b.setBackgroundImage(solid(0, 0, 255), kControlStateHighlighted);
         b.setHighlighted(true);
       },
       {0, 0, 255, 255}},
      {"disabled: lighter", [](Button& b) { b.setEnabled(false); }, {102, 255, 102, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stage = blackStage(40, 20);
    auto button = std::make_shared<Button>(Rect::make(0, 0, 40, 20), ButtonType::Custom);
    button->setBackgroundImage(green, kControlStateNormal);
    // Runs after the normal image is set, so each case changes a button that already has a
    // background to adjust or replace.
    c.setUp(*button);
    stage->addSubview(button);
    expectColor(at(*Renderer::snapshot(*stage, 1), 20, 10), c.expected, 2, c.what);
  }
}

TEST(RendererTest, ImageWithDrawingGivesABitmapToDrawOn) {
  // The circle has its centre at (3, 3) and radius 3, so (0.2, 0.2), almost 4 points away, is
  // outside. The 2-point line along x = 7 covers 6 to 8, which leaves 9.5 untouched.
  auto image = Renderer::imageWithDrawing(Size{10, 6}, 2, false, [](RenderContext& context) {
    context.setFillColor(Color::rgb(255, 0, 0));
    context.fillEllipse(Rect::make(0, 0, 6, 6));
    context.setStrokeColor(Color::white());
    context.setLineWidth(2);
    context.beginPath();
    context.moveTo(Point{7, 0});
    context.lineTo(Point{7, 6});
    context.strokePath();
  });
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 20);
  EXPECT_EQ(image->pixelHeight(), 12);
  EXPECT_EQ(image->size(), (Size{10, 6}));
  EXPECT_EQ(at(*image, 3, 3), (Rgba8{255, 0, 0, 255})) << "inside the circle";
  EXPECT_EQ(at(*image, 0.2, 0.2), Rgba8{}) << "outside the circle stays transparent";
  EXPECT_EQ(at(*image, 7, 3), (Rgba8{255, 255, 255, 255})) << "the stroked line";
  EXPECT_EQ(at(*image, 9.5, 3), Rgba8{});

  // Resizing an image by drawing it into a smaller bitmap, as the app's image helpers did.
  auto source = ninePatchSource()->resizableImage(EdgeInsets{});
  // The source had its caps reset to zero, so it shrinks evenly; caps of 2 + 2 points would not
  // fit into 3. Each target pixel then stands for 2 x 2 source pixels, red at (0, 0) and blue at
  // (1, 1), with loose limits for smoothing.
  auto small = Renderer::imageWithDrawing(Size{3, 3}, 1, true, [&](RenderContext& context) {
    context.drawImage(*source, Rect::make(0, 0, 3, 3));
  });
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelWidth(), 3);
  EXPECT_GT(small->pixelAt(0, 0).r, 200);
  EXPECT_GT(small->pixelAt(1, 1).b, 100);

  EXPECT_EQ(Renderer::imageWithDrawing(Size{0, 5}, 1, false, nullptr), nullptr);
  EXPECT_EQ(Renderer::imageWithDrawing(Size{5, 5}, 0, false, nullptr), nullptr);
  EXPECT_EQ(Renderer::imageWithDrawing(Size{5, std::nan("")}, 1, false, nullptr), nullptr);
  // A null draw function is allowed and gives the cleared bitmap. Calling an empty std::function
  // would throw, so it must be tested before use.
  EXPECT_EQ(Renderer::imageWithDrawing(Size{2, 2}, 1, true, nullptr)->pixelAt(1, 1),
            (Rgba8{0, 0, 0, 255}));
}

class RenderAnimationTest : public ui::testing::AnimationClockTest {};

TEST_F(RenderAnimationTest, PresentationValuesShowTheAnimationAtThisMoment) {
  auto stage = blackStage(60, 20);
  auto box = std::make_shared<View>(Rect::make(0, 0, 20, 20));
  box->setBackgroundColor(Color::white());
  stage->addSubview(box);
  // The block sets the model values at once; the presentation values travel there. With a linear
  // curve they can be worked out at 0.5 seconds: centre x from 10 to 50 gives 30, alpha from 1 to
  // 0.5 gives 0.75.
  ViewAnimation::animateWithDuration(1.0, 0, kAnimationOptionCurveLinear, [&] {
    box->setCenter(Point{50, 10});
    box->setAlpha(0.5);
  });
  runTo(0.5);
  // Half-way: the box stands at x 20..40 at alpha 0.75; the model says x 40..60 at alpha 0.5.
  auto model = Renderer::snapshot(*stage, 1, true, RenderValues::Model);
  auto shown = Renderer::snapshot(*stage, 1, true, RenderValues::Presentation);
  // x = 30 lies only in the box as shown and x = 50 only in the box as modelled, so a mix-up of
  // the two fails at both. White at alpha 0.5 over black reads 128, at 0.75 it reads 191.
  EXPECT_EQ(at(*model, 30, 10), (Rgba8{0, 0, 0, 255}));
  EXPECT_NEAR(at(*model, 50, 10).r, 128, 2);
  EXPECT_NEAR(at(*shown, 30, 10).r, 191, 3);
  EXPECT_EQ(at(*shown, 50, 10), (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(at(*shown, 10, 10), (Rgba8{0, 0, 0, 255}));

  runTo(2);
  auto after = Renderer::snapshot(*stage, 1, true, RenderValues::Presentation);
  EXPECT_TRUE(imagesMatch(*after, *Renderer::snapshot(*stage, 1, true), 0, 0.0))
      << "once the animation is over the screen shows the model";
}

// A view growing under an animation shows its picture stretched over the size it has now, as
// an app icon growing into the scan strip's middle slot: not at the size it will end at, which
// would stand bigger and off-centre, past its tile.
TEST_F(RenderAnimationTest, AResizedViewsPictureFillsTheBoundsItShowsNow) {
  auto stage = blackStage(80, 80);
  auto tile = std::make_shared<ImageView>(Rect::make(0, 0, 20, 20));
  // Left half red, right half blue.
  tile->setImage(Image::withPixels(2, 1, {opaque(255, 0, 0), opaque(0, 0, 255)}, 1));
  stage->addSubview(tile);
  ViewAnimation::animateWithDuration(1.0, 0, kAnimationOptionCurveLinear,
                                     [&] { tile->setFrame(Rect::make(0, 0, 60, 60)); });
  runTo(0.5);
  // Half-way the tile shows 40 points wide: red up to 20, blue up to 40, then the stage.
  auto shown = Renderer::snapshot(*stage, 1, true, RenderValues::Presentation);
  // The image's two pixels are smoothed where they meet, a shade or so either side.
  EXPECT_GT(at(*shown, 10, 30).r, 240);
  EXPECT_LT(at(*shown, 10, 30).b, 15);
  EXPECT_LT(at(*shown, 30, 30).r, 15);
  EXPECT_GT(at(*shown, 30, 30).b, 240);
  // These two points lie inside the final 60-point frame but outside the 40 points shown now, so a
  // picture drawn at its end size would colour them.
  EXPECT_EQ(at(*shown, 50, 30), (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(at(*shown, 30, 50), (Rgba8{0, 0, 0, 255}));
}

TEST(RenderContextTest, ImageRectFollowsTheContentMode) {
  const Rect bounds = Rect::make(10, 20, 100, 50);
  const Size image{40, 20};
  struct Case {
    ContentMode mode;
    Rect expected;
  };
  // Unscaled modes place the 40 x 20 image in bounds that end at (110, 70): centred x is 10 + (100
  // - 40) / 2 = 40, right is 110 - 40 = 70, bottom is 70 - 20 = 50. Aspect fit fills the bounds
  // exactly here because both ratios are 2.5.
  const Case cases[] = {
      {ContentMode::ScaleToFill, bounds},
      {ContentMode::Redraw, bounds},
      {ContentMode::ScaleAspectFit, Rect::make(10, 20, 100, 50)},
      {ContentMode::Center, Rect::make(40, 35, 40, 20)},
      {ContentMode::Top, Rect::make(40, 20, 40, 20)},
      {ContentMode::Bottom, Rect::make(40, 50, 40, 20)},
      {ContentMode::Left, Rect::make(10, 35, 40, 20)},
      {ContentMode::Right, Rect::make(70, 35, 40, 20)},
      {ContentMode::TopLeft, Rect::make(10, 20, 40, 20)},
      {ContentMode::TopRight, Rect::make(70, 20, 40, 20)},
      {ContentMode::BottomLeft, Rect::make(10, 50, 40, 20)},
      {ContentMode::BottomRight, Rect::make(70, 50, 40, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(RenderContext::imageRect(image, bounds, c.mode), c.expected);
  }
  // The ratios are now 10 across and 1 down. Fit takes the smaller, keeping 10 x 50 centred at x =
  // 10 + 45. Fill takes the larger, giving 100 x 500 with y = 20 + (50 - 500) / 2 = -205; the
  // result is not cut to the bounds.
  const Size tall{10, 50};
  EXPECT_EQ(RenderContext::imageRect(tall, bounds, ContentMode::ScaleAspectFit),
            Rect::make(55, 20, 10, 50));
  EXPECT_EQ(RenderContext::imageRect(tall, bounds, ContentMode::ScaleAspectFill),
            Rect::make(10, -205, 100, 500));
}

}  // namespace
}  // namespace platform::ui
