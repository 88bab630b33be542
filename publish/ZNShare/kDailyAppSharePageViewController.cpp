/*
 * Puts up a page where the user edits a text beside a picture and posts both to one of three
 * microblog channels, picked by a number in the user info. Loading the view chooses the channel,
 * makes or restores its session and starts fetching the picture on a background thread; the send
 * button then either posts or starts a login. Post and login results come back as SDKUtility
 * notifications to one handler, which clears refused sessions, shows a toast and, after a post,
 * slides the page out. The reported_ flag keeps a page with a channel from answering its callback
 * twice. Pages are shared_ptr owned and must come from create(), since several steps call
 * shared_from_this() and destruction has to happen on the main thread.
 */
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoSupport.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIImage+ZNExtensions.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"
#include "publish/ZNCommon/ZNNetwork.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenApi.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareHost.h"
#include "publish/ZNShare/kAppConnectViewController.h"

namespace tidora {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

using UserInfo = kDailyAppSharePageUserInfo;

constexpr double kScreenWidth = 320;
constexpr double kSlideSeconds = 0.3;
// How far the preview moves up on the 4-inch screens, and the preview's y that asks for it.
constexpr double kTallScreenLift = 19;
// loadView places the preview at this y, and touchesEvent compares a saved frame with it to tell
// whether the lift was already applied. Both must use this constant, or the preview shrinks back
// to the wrong height.
constexpr double kTallScreenPreviewY = 94;

double screenHeight() {
  return platform::DeviceProfile::current().screenHeight;
}

// The 4-inch screens: a preferred mode of exactly 640 x 1136 pixels.
bool isTallScreen() {
  // 1136 pixels at two per point make 568 points. Heights here are whole numbers, so comparing
  // doubles for equality is exact.
  return screenHeight() == 568;
}

// The length of `text` in UTF-16 units, as the phone counted.
int utf16Length(std::string_view text) {
  // The lead byte alone gives the length of a UTF-8 sequence. Four-byte sequences lie outside the
  // basic plane and take a surrogate pair, so they count 2: "a好😀" is 1 + 3 + 4 bytes and gives 1 +
  // 1 + 2 = 4 units. A stray continuation byte counts as one unit, and a sequence cut short at the
  // end merely carries i past the size and ends the loop.
  int units = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t bytes = 1;
    if (lead >= 0xF0) {
      bytes = 4;
    } else if (lead >= 0xE0) {
      bytes = 3;
    } else if (lead >= 0xC0) {
      bytes = 2;
    }
    units += bytes == 4 ? 2 : 1;
    i += bytes;
  }
  return units;
}

// Compiled once, on first use, and shared by later calls. The result of create is dereferenced
// unchecked, so kLinkPattern has to be a pattern that compiles.
const platform::Regex& linkRegex() {
  static const platform::Regex regex =
      *platform::Regex::create(kDailyAppSharePageViewController::kLinkPattern);
  return regex;
}

// The whole body of the file at `path`, or nullopt when it cannot be read.
std::optional<platform::Data> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives empty data rather than nullopt; imageFromBytes treats the two alike.
  return platform::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` to `path` through a temporary file, so no half-written picture is ever read.
void writeAtomically(const std::filesystem::path& path, const platform::Data& bytes) {
  if (bytes.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return;
  // The temporary name sits beside the target, so the rename stays within one file system and can
  // replace an older file in a single step.
  const std::filesystem::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed write, on a full disk for example, drops the partial file and leaves an earlier
    // picture at path as it was. The caller is not told: the cache simply stays without the new
    // picture.
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
}

// The bytes at `address`: a file address of the bundle, or http. Nothing for a failure, an
// answer other than 2xx, or one larger than the loader takes.
std::optional<platform::Data> download(const std::string& address) {
  constexpr std::string_view kFileScheme = "file://";
  if (address.starts_with(kFileScheme)) {
    // An address that cannot be percent-decoded becomes an empty path, which opens no file and so
    // gives nullopt like other failures.
    return readFile(platform::percentDecode(address.substr(kFileScheme.size())).value_or(""));
  }
  if (!address.starts_with("http://") && !address.starts_with("https://")) return std::nullopt;
  platform::HttpRequest request = platform::HttpRequest::get(address);
  // Stopped as it passes the bound, rather than read whole first.
  request.maxBodyBytes = kDailyAppSharePageViewController::kMaxDownloadBytes;
  // Blocks until the answer is in, so call this off the main thread, as asynLoadImage does.
  const platform::HttpResponse response = platform::HttpClient::sendSync(request);
  if (!response.succeeded()) return std::nullopt;
  if (response.body.size() > kDailyAppSharePageViewController::kMaxDownloadBytes) {
    return std::nullopt;
  }
  if (auto declared = response.headers.get("Content-Length")) {
    // The declared length is held to the same bound as the received one, so an answer that
    // announces too much is refused even if fewer bytes arrived. Negative values are tested first
    // because the unsigned cast would lose the sign.
    const int64_t length = platform::longLongValue(*declared);
    if (length < 0 ||
        static_cast<uint64_t>(length) > kDailyAppSharePageViewController::kMaxDownloadBytes) {
      return std::nullopt;
    }
  }
  return response.body;
}

std::shared_ptr<Image> imageFromBytes(const std::optional<platform::Data>& bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  return Image::withData(*bytes);
}

// The picture drawn by `draw` into a fresh context of `width` x `height` points.
std::shared_ptr<Image> drawImage(double width, double height,
                                 const std::function<void(platform::ui::RenderContext&)>& draw) {
  // Sizes are rounded to whole pixels at one pixel per point. A width of 0.4 rounds to 0 and gives
  // nullptr, so callers must be ready for no picture.
  const int pixelWidth = static_cast<int>(std::lround(width));
  const int pixelHeight = static_cast<int>(std::lround(height));
  if (pixelWidth < 1 || pixelHeight < 1) return nullptr;
  platform::ui::CairoSurfacePtr surface = platform::ui::createImageSurface(pixelWidth, pixelHeight);
  if (!surface) return nullptr;
  {
    // The inner block ends the cairo context before the surface is flushed and read; pixels read
    // while drawing is still pending could lack part of the picture.
    platform::ui::CairoPtr cr(cairo_create(surface.get()));
    platform::ui::RenderContext context(cr.get(), 1);
    draw(context);
  }
  cairo_surface_flush(surface.get());
  return platform::ui::imageFromSurface(surface.get(), 1);
}

// getMicroblogImageWithQRimage dereferences the result unchecked, so this relies on namedOrMissing
// to give an image even for a name the bundle lacks.
std::shared_ptr<Image> bundleImage(std::string_view name) {
  return Image::namedOrMissing(name);
}

// The picture file of one Pennon Microblog post, in a folder of its own under the sandbox's
// tmp/, removed with the folder when this goes (the post reads it before it returns).
class PostPictureFile {
 public:
  // Writes `bytes` as `name`; path() is empty when there are none or they cannot be written.
  PostPictureFile(std::string_view name, const platform::Data& bytes) {
    if (bytes.empty()) return;
    std::optional<std::filesystem::path> folder =
        platform::createTemporaryDirectory(platform::Sandbox::tmp(), "pennon-post-");
    if (!folder) return;
    folder_ = std::move(*folder);
    const std::filesystem::path path = folder_ / name;
    // path_ is set only after the write succeeded, while folder_ is set as soon as the folder
    // exists. A failed write therefore shows as an empty path() and the destructor still removes
    // the folder.
    if (platform::writeFileAtomically(path, bytes)) path_ = path.string();
  }
  ~PostPictureFile() {
    if (!folder_.empty()) platform::removeItem(folder_);
  }
  // Two copies would own the same folder, and the first to go would delete the file under the
  // other.
  PostPictureFile(const PostPictureFile&) = delete;
  PostPictureFile& operator=(const PostPictureFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace

// A value of another type counts as absent, so a number stored under a text key falls to the
// caller's default instead of being converted.
std::optional<std::string> kDailyAppSharePageUserInfo::string(std::string_view key) const {
  const platform::Value& value = values[key];
  if (!value.isString()) return std::nullopt;
  return *value.stringPtr();
}

// ---- Making and destroying ---------------------------------------------------------------

std::shared_ptr<kDailyAppSharePageViewController> kDailyAppSharePageViewController::create(
    kDailyAppSharePageUserInfo userInfo, ZNShareOperationCallback callback,
    std::shared_ptr<void> tag) {
  // Destroyed on the main thread whoever lets go last: the loader thread may hold the page
  // longest.
  return std::shared_ptr<kDailyAppSharePageViewController>(
      new kDailyAppSharePageViewController(std::move(userInfo), std::move(callback),
                                           std::move(tag)),
      [](kDailyAppSharePageViewController* page) {
        // The destructor removes views and observers, which belong to the main thread. A last
        // release on another thread only queues the delete, so the page lives on until the main
        // loop reaches it. make_shared cannot take a deleter, hence the plain new.
        if (platform::isMainThread()) {
          delete page;
        } else {
          platform::runOnMain([page] { delete page; });
        }
      });
}

std::shared_ptr<kDailyAppSharePageViewController>
kDailyAppSharePageViewController::sharedInstance() {
  // Starts with empty user info and no callback. Without a channel number it stays on channel 0
  // until refreshViewWithNewData supplies one. The static reference keeps it alive for the whole
  // run.
  static const std::shared_ptr<kDailyAppSharePageViewController> page =
      create(kDailyAppSharePageUserInfo{}, nullptr, nullptr);
  return page;
}

kDailyAppSharePageViewController::kDailyAppSharePageViewController(
    kDailyAppSharePageUserInfo userInfo, ZNShareOperationCallback callback,
    std::shared_ptr<void> tag)
    : userInfo_(std::move(userInfo)), callback_(std::move(callback)), tag_(std::move(tag)) {
  // The page is light; the screens it covers wear the light bar text of that system.
  if (common::isIos7()) {
    platform::ui::Application::shared().setStatusBarStyle(platform::ui::StatusBarStyle::Default);
  }
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  // The page is destroyed on the main thread, where these tokens are removed: the callbacks
  // never see a page being destroyed.
  const auto keyboard = [this](const platform::Notification& n) { keyboardWillShowOrChange(n); };
  // One handler serves all three keyboard notifications, because it looks only at the frame the
  // keyboard will end in: showing, hiding and resizing differ in nothing else for the layout.
  // These can arrive from now on, before the view exists, so the handlers must check for missing
  // views.
  observers_.push_back(
      center.addObserver(platform::ui::kKeyboardWillShowNotification, nullptr, keyboard));
  observers_.push_back(
      center.addObserver(platform::ui::kKeyboardWillHideNotification, nullptr, keyboard));
  observers_.push_back(
      center.addObserver(platform::ui::kKeyboardWillChangeFrameNotification, nullptr, keyboard));
  observers_.push_back(
      center.addObserver(std::string(SDKUtility::kNotification), nullptr,
                         [this](const platform::Notification& n) { microblogNotify(n); }));
}

kDailyAppSharePageViewController::~kDailyAppSharePageViewController() {
  // The observers go first: their callbacks hold a bare this, and a notification sent during the
  // steps below would otherwise reach a page half taken down.
  observers_.clear();
  takeConnectScreenAway();
  // The session object may be held elsewhere too, so it is told to forget this page as its
  // delegate.
  if (pennonZoneOAuth_) pennonZoneOAuth_->setSessionDelegate({});
}

// ---- Pure steps ----------------------------------------------------------------------------

int kDailyAppSharePageViewController::remainingCount(std::string_view text) {
  // The links split the text into pieces, the pieces are counted in UTF-16 units, and each link
  // costs a flat kLinkLength whatever its real length. "ab", a link and "cd" leave kMaxLength - 4
  // - kLinkLength. The result is negative when the text is too long.
  const platform::Regex& regex = linkRegex();
  int outside = 0;
  for (const std::string& piece : regex.split(text)) outside += utf16Length(piece);
  const auto links = static_cast<int>(regex.allMatches(text).size());
  return kMaxLength - outside - kLinkLength * links;
}

std::string kDailyAppSharePageViewController::counterText(int remaining) {
  // Exactly 0 left still reads as room remaining; -3 reads as 3 over. Widening before the minus
  // sign keeps the smallest int from overflowing when negated.
  return remaining >= 0 ? fmt::format("还可输入{}字", remaining)
                        : fmt::format("已经超过{}字", -static_cast<int64_t>(remaining));
}

PennonParams kDailyAppSharePageViewController::tunoShareParams(
    const kDailyAppSharePageUserInfo& userInfo, const std::string& text) {
  // Keys and values share one optional type so that a missing value can sit in the table. The keys
  // are literals, so *pair[0] below is always set and only pair[1] needs the test.
  const std::optional<std::string> pairs[][2] = {
      {"title", userInfo.string(UserInfo::kTitle)},
      {"url", userInfo.string(UserInfo::kUrl)},
      {"comment", text},
      {"summary", userInfo.string(UserInfo::kAppName)},
      {"images", userInfo.string(UserInfo::kImageUrl)},
      {"format", "json"},
      {"type", "4"},
      {"site", userInfo.string(UserInfo::kSiteName)},
      {"fromurl", userInfo.string(UserInfo::kSiteFromUrl)},
      {"nsmb", "1"},
  };
  PennonParams params;
  // A missing value skips its own pair only: the pairs after it, the typed comment among them,
  // still go out.
  for (const auto& pair : pairs) {
    if (pair[1]) params.set(*pair[0], *pair[1]);
  }
  return params;
}

// Copies a stored login into session, or returns false and leaves it untouched when the token is
// missing or empty or there is no open id. A missing expiry date does not stop the restore; it is
// handed on as missing.
bool kDailyAppSharePageViewController::restorePennonMicroblogLogin(PenSdkOauth& session) {
  const platform::UserDefaults& defaults = platform::UserDefaults::standard();
  const auto token = defaults.stringForKey(PenSdkOauth::kTokenKey);
  const auto openId = defaults.stringForKey(PenSdkOauth::kOpenIdKey);
  if (!token || token->empty() || !openId) return false;
  session.setAccessToken(token);
  session.setExpireIn(defaults.stringForKey(PenSdkOauth::kExpireDateKey));
  session.setOpenid(openId);
  return true;
}

// True means only that a login was stored. The expiry date is copied, not judged, so callers still
// have to ask isSessionValid() before they post.
bool kDailyAppSharePageViewController::restoreTunoLogin(PennonOAuth& session) {
  const platform::UserDefaults& defaults = platform::UserDefaults::standard();
  const auto token = defaults.stringForKey(kTunoTokenKey);
  const auto openId = defaults.stringForKey(kTunoOpenIdKey);
  if (!token || token->empty() || !openId) return false;
  session.setAccessToken(token);
  session.setExpirationDate(defaults.dateForKey(kTunoExpireDateKey));
  session.setOpenId(openId);
  return true;
}

// Writes the three keys as a set: a field the session lacks, or a null session, removes its key.
// Otherwise the open id of an earlier account could stay beside a new token and be restored with
// it.
void kDailyAppSharePageViewController::storeTunoLogin(const PennonOAuth* session) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  const auto store = [&defaults](std::string_view key, const auto& value) {
    if (value) {
      defaults.setObject(key, platform::Value(*value));
    } else {
      defaults.remove(key);
    }
  };
  store(kTunoTokenKey, session ? session->accessToken() : std::nullopt);
  store(kTunoExpireDateKey, session ? session->expirationDate() : std::nullopt);
  store(kTunoOpenIdKey, session ? session->openId() : std::nullopt);
}

std::optional<std::string> kDailyAppSharePageViewController::getImageLocalCacheFilePath(
    std::string_view name) {
  // Only a plain file name stays inside the cache folder.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string folder = (platform::Sandbox::home() / kCacheFolder).string();
  std::error_code error;
  // A failure to create the folder is not reported here; it shows up later, when the file cannot
  // be read or written.
  if (!std::filesystem::exists(folder, error)) std::filesystem::create_directories(folder, error);
  // The name is appended without a separator, so kCacheFolder has to end in a slash.
  return folder + std::string(name);
}

std::string kDailyAppSharePageViewController::resultToast(int resultClass, bool status,
                                                          bool tokenRefused, bool tuno) {
  const std::string_view network = tuno ? "鹏农空间" : "微博";
  // A refused token matters only for a failed post: with tuno false, status false and tokenRefused
  // true, the text is "微博", a line break and the request to bind the account again. A login
  // failure ignores the flag, and a class other than these two gives an empty text.
  if (resultClass == SDKUtility::kClassPost) {
    std::string text = fmt::format("{}\n分享", network);
    if (status) return text + "成功";
    return text + (tokenRefused ? "失败, AcessToken失效！ 请重新绑定" : "失败");
  }
  if (resultClass == SDKUtility::kClassLogin) {
    return status ? fmt::format("{} 认证成功", network)
                  : fmt::format("{} 认证失败, 请重新绑定", network);
  }
  return {};
}

// ---- The view ------------------------------------------------------------------------------

void kDailyAppSharePageViewController::loadView() {
  // The layout is fixed for a width of 320: the header down to 64, a line one point high, then the
  // grey body from 65. The text box spans x 8 to 208 and the preview starts at 216, which leaves a
  // gap of 8 between them and 8 at the right edge.
  const double height = screenHeight();
  auto root = std::make_shared<platform::ui::View>(Rect::make(0, 0, kScreenWidth, height));
  root->setBackgroundColor(Color::white());

  titleLabel_ = std::make_shared<platform::ui::Label>(Rect::make(60, 20, 200, 44));
  titleLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  titleLabel_->setFont(platform::ui::Font::boldSystemFontOfSize(18));
  backwordButton_ = std::make_shared<Button>(Rect::make(-12, 20, 72, 44));
  confirmButton_ = std::make_shared<Button>(Rect::make(256, 27, 56, 30));
  lineView_ = std::make_shared<platform::ui::View>(Rect::make(0, 64, kScreenWidth, 1));

  bodyTextViewParent_ =
      std::make_shared<platform::ui::View>(Rect::make(0, 65, kScreenWidth, height - 65));
  bodyTextView_ = std::make_shared<platform::ui::TextView>(Rect::make(8, 8, 200, 150));
  bodyTextView_->setFont(platform::ui::Font::systemFontOfSize(16));
  // The counter stands under the preview, clear of the text however the keyboard moves it.
  remainPromptLabel_ = std::make_shared<platform::ui::Label>(Rect::make(208, 196, 104, 20));
  remainPromptLabel_->setFont(platform::ui::Font::systemFontOfSize(12));
  remainPromptLabel_->setTextAlignment(platform::ui::TextAlignment::Right);
  remainPromptLabel_->setTextColor(Color::gray());
  bodyTextViewParent_->addSubview(bodyTextView_);

  previewImageParentView_ = std::make_shared<platform::ui::View>(Rect::make(216, 73, 96, 96));
  wantToFullScreenScrollView_ =
      std::make_shared<platform::ui::ScrollView>(Rect::make(216, kTallScreenPreviewY, 96, 96));
  wantToFullScreenDisplay_ = std::make_shared<platform::ui::ImageView>(Rect::make(0, 0, 96, 96));
  wantToFullScreenDisplay_->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
  previewImageControlButton_ = std::make_shared<Button>(Rect::make(0, 0, 96, 96));
  imageLoading_ = std::make_shared<platform::ui::ActivityIndicatorView>(
      platform::ui::ActivityIndicatorViewStyle::Gray);
  imageLoading_->setFrame(Rect::make(38, 38, 20, 20));
  imageLoading_->startAnimating();
  wantToFullScreenScrollView_->addSubview(wantToFullScreenDisplay_);
  // The button lies over the picture so that taps on the preview reach it, and the spinner lies
  // over both while the picture loads.
  wantToFullScreenScrollView_->addSubview(previewImageControlButton_);
  wantToFullScreenScrollView_->addSubview(imageLoading_);

  root->addSubview(bodyTextViewParent_);
  root->addSubview(previewImageParentView_);
  root->addSubview(lineView_);
  root->addSubview(titleLabel_);
  root->addSubview(backwordButton_);
  root->addSubview(confirmButton_);
  root->addSubview(remainPromptLabel_);
  // Later subviews lie on top. The preview is added last so that it covers the title, the buttons
  // and the text when it grows to the full screen.
  root->addSubview(wantToFullScreenScrollView_);

  backwordButton_->addTarget(
      this, [this](platform::ui::Control&) { backwordButtonAction(); },
      platform::ui::kControlEventTouchUpInside);
  confirmButton_->addTarget(
      this, [this](platform::ui::Control&) { sendMicroblogging(); },
      platform::ui::kControlEventTouchUpInside);
  previewImageControlButton_->addTarget(
      this, [this](platform::ui::Control&) { wantToFullScrennDisplayPreview(); },
      platform::ui::kControlEventTouchUpInside);
  setView(root);
}

// refreshViewWithNewData runs this again on a loaded page, so each step has to bear repeating:
// session objects are reused where possible, flags are reset, and the spinner view is made only
// once.
void kDailyAppSharePageViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  const std::optional<int64_t> channel =
      userInfo_.values[UserInfo::kMicroblogClass].isNumber()
          ? userInfo_.values[UserInfo::kMicroblogClass].asInteger()
          : std::nullopt;
  // Reset first, so that a refresh without a known channel does not keep the channel before it. A
  // value that is not a number, or a number not listed here, leaves 0, and such a page never posts
  // by itself.
  iShareToType_ = 0;
  if (channel == kChannelLirra) {
    iShareToType_ = kChannelLirra;
    initLirraMicroblogEngine();
  } else if (channel == kChannelPennonMicroblog) {
    iShareToType_ = kChannelPennonMicroblog;
    initPennonMicroblog();
  } else if (channel == kChannelTuno) {
    iShareToType_ = kChannelTuno;
    initPennonZone();
  }

  lineView_->setBackgroundColor(Color::white(228.0 / 255));
  lineView_->setOpaque(true);
  bodyTextViewParent_->setBackgroundColor(Color::white(245.0 / 255));
  bodyTextViewParent_->setOpaque(true);

  backwordButton_->setFrame(Rect::make(-12, 20, 72, 44));
  backwordButton_->setImage(bundleImage("backBtnImg.png"), platform::ui::kControlStateNormal);
  backwordButton_->setImage(bundleImage("backBtnImg_down.png"),
                            platform::ui::kControlStateHighlighted);
  confirmButton_->setContentMode(platform::ui::ContentMode::ScaleToFill);
  // Image::named is used here rather than bundleImage because a missing picture has to be noticed.
  // Both are needed: with only one of them, the normal and pressed looks would not match.
  const auto normal = Image::named("kAppMarketButtonDownload_Free_normal.png");
  const auto selected = Image::named("kAppMarketButtonDownload_Free_selected.png");
  if (normal && selected) {
    confirmButton_->setBackgroundImage(normal->stretchableImage(3, 3),
                                       platform::ui::kControlStateNormal);
    confirmButton_->setBackgroundImage(selected->stretchableImage(3, 3),
                                       platform::ui::kControlStateHighlighted);
  } else {
    // Without the store's button pictures the button keeps their colours.
    confirmButton_->setBackgroundColor(Color::rgb(52, 152, 219));
    confirmButton_->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
    confirmButton_->setTitleColor(Color::white(0.8), platform::ui::kControlStateHighlighted);
    confirmButton_->setTitleColor(Color::white(0.9, 0.5), platform::ui::kControlStateDisabled);
    confirmButton_->layer().setCornerRadius(4);
  }
  if (!platform::DeviceProfile::current().model.starts_with("iPod4,")) {
    wantToFullScreenDisplay_->setClipsToBounds(true);
    wantToFullScreenDisplay_->layer().setCornerRadius(3);
  }

  // Needs a page already owned by a shared_ptr, which is why this cannot move into the
  // constructor.
  bodyTextView_->setDelegate(
      std::dynamic_pointer_cast<platform::ui::TextViewDelegate>(shared_from_this()));
  bodyTextView_->setText(userInfo_.string(UserInfo::kBodyText).value_or(""));
  bodyTextView_->setSelectedRange({0, 0});
  bodyTextView_->setIndicatorStyle(platform::ui::ScrollViewIndicatorStyle::White);
  bodyTextView_->setClipsToBounds(true);
  bodyTextView_->layer().setCornerRadius(6);
  bodyTextView_->becomeFirstResponder();
  // Called by hand so that the counter and textViewIsInCount_ fit the initial text before the user
  // types. It has to follow the choice of channel, since the button rule it runs asks
  // hasSession().
  textViewDidChange(*bodyTextView_);
  titleLabel_->setText(userInfo_.string(UserInfo::kTitle).value_or(""));

  // Cleared before loading starts, so that on a refresh the button waits for the new picture and
  // not the one before it. imageIsLoaded sets it again, at once or later from the loader.
  previewImageIsLoaded_ = false;
  const std::string imageName = userInfo_.string(UserInfo::kImageName).value_or("");
  const platform::Value& imageData = userInfo_.values[UserInfo::kImageData];
  // The first source present wins: a ready picture, then a dictionary to compose one from, then an
  // address. With none of them, imageIsLoaded(nullptr) still marks the picture as done; otherwise
  // a logged-in user could never send a plain text.
  if (userInfo_.image) {
    imageIsLoaded(userInfo_.image);
  } else if (imageData.isDictionary()) {
    asynLoadImage(imageName, std::nullopt, imageData);
  } else if (auto url = userInfo_.string(UserInfo::kImageUrl)) {
    asynLoadImage(imageName, *url, std::nullopt);
  } else {
    imageIsLoaded(nullptr);
  }

  // On the 4-inch screens this may hold either position. A ready picture has already lifted the
  // preview, so y is 94 - 19 = 75; with a background load it is still 94. touchesEvent tells the
  // two apart.
  imageOriginFrame_ = wantToFullScreenScrollView_->frame();
  updateConfirmButtonStatus();
  wantToFullScreenScrollView_->setBackgroundColor(Color::white());

  if (!activityView_) {
    activityView_ = std::make_shared<platform::ui::ActivityIndicatorView>(
        platform::ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(Rect::make(150, 140, 20, 20));
    activityView_->setHidesWhenStopped(true);
    view()->addSubview(activityView_);
  }
}

void kDailyAppSharePageViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  const double height = screenHeight();
  const std::shared_ptr<platform::ui::View>& root = view();
  // Starts one screen width to the right and transparent, then slides in; removeSelfView plays the
  // same movement backwards.
  root->setFrame(Rect::make(kScreenWidth, 0, kScreenWidth, height));
  root->setAlpha(0);
  ViewAnimation::animateWithDuration(kSlideSeconds, 0, platform::ui::kAnimationOptionCurveEaseInOut,
                                     [&] {
                                       // The block refers to local variables, so
                                       // animateWithDuration has to run it before it returns.
                                       root->setFrame(Rect::make(0, 0, kScreenWidth, height));
                                       root->setAlpha(1);
                                     });
}

void kDailyAppSharePageViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  if (userInfo_.parentRemoveChild) userInfo_.parentRemoveChild();
}

void kDailyAppSharePageViewController::refreshViewWithNewData(kDailyAppSharePageUserInfo userInfo) {
  userInfo_ = std::move(userInfo);
  // Before the view is loaded, storing the data is enough, because viewDidLoad will read it.
  // Calling it earlier would touch controls that loadView has not made yet.
  if (isViewLoaded()) viewDidLoad();
}

// ---- Sessions ------------------------------------------------------------------------------

void kDailyAppSharePageViewController::initLirraMicroblogEngine() {
  // A valid engine is kept. An invalid one is replaced rather than repaired, so pointers to the
  // engine must not be held across this call.
  if (lirraMicroblogEngine_ && lirraMicroblogEngine_->isSessionValid()) return;
  lirraMicroblogEngine_ = makeLirraMicroblogEngine(LMRegistration::fromBundle());
  lirraMicroblogEngine_->setOperationType(false);
}

std::shared_ptr<LMEngine> kDailyAppSharePageViewController::makeLirraMicroblogEngine(
    const std::optional<LMRegistration>& registration) {
  // Without a registration in the bundle the engine is still made, with no key and no secret, so
  // callers can use it without a null test.
  auto engine =
      LMEngine::create(registration ? std::optional(registration->appKey) : std::nullopt,
                       registration ? std::optional(registration->appSecret) : std::nullopt);
  engine->setRedirectURI(ZNShareHost::current().lirraRedirect());
  engine->setIsUserExclusive(false);
  return engine;
}

void kDailyAppSharePageViewController::initPennonMicroblog() {
  if (!pennonMicroblogAuth_) pennonMicroblogAuth_ = PenSdkOauth::create();
  // The result is ignored on purpose of the rule in hasSession: a session without a token is a
  // normal state here and means that the user has to log in.
  restorePennonMicroblogLogin(*pennonMicroblogAuth_);
  pennonMicroblogAuth_->setAppKey(PenSdkBase::getAppKey());
  pennonMicroblogAuth_->setAppSecret(PenSdkBase::getAppSecret());
  iShareToType_ = kChannelPennonMicroblog;
}

void kDailyAppSharePageViewController::initPennonZone() {
  if (!pennonZoneOAuth_) {
    const std::optional<TunoRegistration> registration = TunoRegistration::fromBundle();
    // Made once and then reused, with this page as its delegate, so login and post answers come to
    // pennonDidLogin and addTopicResponse. The destructor undoes that link.
    pennonZoneOAuth_ = PennonOAuth::initWithAppId(
        registration ? registration->appId : std::string(),
        std::dynamic_pointer_cast<PennonSessionDelegate>(shared_from_this()));
    pennonZoneOAuth_->setRedirectURI(TunoRegistration::defaultRedirectURI());
  }
  // Restored on each call, not only the first, so a refreshed page picks up a login stored in the
  // meantime.
  restoreTunoLogin(*pennonZoneOAuth_);
  iShareToType_ = kChannelTuno;
  permissions_ = {"read_basic_userinfo", "post_share"};
}

void kDailyAppSharePageViewController::resetPennonMicroblog() {
  if (!pennonMicroblogAuth_) return;
  pennonMicroblogAuth_->setAccessToken(std::nullopt);
  pennonMicroblogAuth_->setAccessSecret(std::nullopt);
  pennonMicroblogAuth_->setExpireIn(std::nullopt);
  pennonMicroblogAuth_->setOpenid(std::nullopt);
  pennonMicroblogAuth_->setOpenkey(std::nullopt);
}

void kDailyAppSharePageViewController::resetPennonZone() {
  // Only the object in memory is cleared. The stored keys were removed by addTopicResponse before
  // it announced the refusal.
  if (!pennonZoneOAuth_) return;
  pennonZoneOAuth_->setAccessToken(std::nullopt);
  pennonZoneOAuth_->setExpirationDate(std::nullopt);
  pennonZoneOAuth_->setOpenId(std::nullopt);
}

void kDailyAppSharePageViewController::resetLirraMicroblogEngine() {
  // The next hasSession() or initLirraMicroblogEngine() makes a fresh engine. Until then the
  // pointer is null, so uses of it have to test it first.
  lirraMicroblogEngine_.reset();
}

bool kDailyAppSharePageViewController::hasSession() {
  // More than a question: on the two microblog channels it makes the missing session object, and
  // for Pennon it also reloads the stored login. The Tuno branch only asks. As
  // updateConfirmButtonStatus calls this on each edit, it should stay cheap.
  switch (iShareToType_) {
    case kChannelLirra:
      if (!lirraMicroblogEngine_ || !lirraMicroblogEngine_->isSessionValid()) {
        initLirraMicroblogEngine();
      }
      return lirraMicroblogEngine_->isSessionValid();
    case kChannelPennonMicroblog: {
      const auto token = pennonMicroblogAuth_ ? pennonMicroblogAuth_->accessToken() : std::nullopt;
      if (!token || token->empty()) initPennonMicroblog();
      // No null test is needed: a null pennonMicroblogAuth_ gives no token above, and
      // initPennonMicroblog then creates the object.
      const auto restored = pennonMicroblogAuth_->accessToken();
      return restored && !restored->empty();
    }
    case kChannelTuno:
      return pennonZoneOAuth_ && pennonZoneOAuth_->isSessionValid();
    default:
      return false;
  }
}

// ---- Counter and send button ---------------------------------------------------------------

void kDailyAppSharePageViewController::textViewDidChange(platform::ui::TextView& textView) {
  const int remaining = remainingCount(textView.text());
  // A text that uses the count up exactly leaves 0 and may still be sent; the first unit beyond it
  // turns this false.
  textViewIsInCount_ = remaining >= 0;
  remainPromptLabel_->setText(counterText(remaining));
  updateConfirmButtonStatus();
}

void kDailyAppSharePageViewController::updateConfirmButtonStatus() {
  // A result notification can reach the page before its view is loaded, when there is no button
  // yet.
  if (!confirmButton_) return;
  confirmButton_->setHidden(false);
  confirmButton_->setTitle("发送", platform::ui::kControlStateNormal);
  // Without a session the button starts the login, whatever the text.
  confirmButton_->setEnabled(!hasSession() || (textViewIsInCount_ && previewImageIsLoaded_));
}

// ---- Sending -------------------------------------------------------------------------------

void kDailyAppSharePageViewController::sendMicroblogging() {
  if (!ZNNetwork::isNetEnable()) {
    const std::string tip = platform::Bundle::main().localizedString("share_net_work_tip");
    if (toastSink_) {
      toastSink_(tip);
    } else {
      kAppToastView::showText(tip);
    }
    return;
  }
  // Comes after the network test, so a user without a network keeps the keyboard and can go on
  // editing.
  bodyTextView_->resignFirstResponder();
  switch (iShareToType_) {
    case kChannelLirra:
      if (!lirraMicroblogEngine_ || !lirraMicroblogEngine_->isSessionValid() ||
          lirraMicroblogEngine_->isAuthorizeExpired()) {
        connect2OpenPlatform(kChannelLirra);
        return;
      }
      sendLirra();
      break;
    case kChannelPennonMicroblog: {
      const auto token = pennonMicroblogAuth_ ? pennonMicroblogAuth_->accessToken() : std::nullopt;
      if (!token || token->empty()) {
        // Creates the session object before the login starts, so there is one to restore the new
        // token into afterwards.
        if (!pennonMicroblogAuth_) initPennonMicroblog();
        connect2OpenPlatform(kChannelPennonMicroblog);
        return;
      }
      // The spinner and the disabled button come first: the Pennon client answers before it
      // returns.
      sending_ = true;
      activityView_->startAnimating();
      confirmButton_->setEnabled(false);
      sendPennonMicroblog();
      return;
    }
    case kChannelTuno:
      if (!pennonZoneOAuth_ || !pennonZoneOAuth_->isSessionValid()) {
        if (pennonZoneOAuth_) pennonZoneOAuth_->authorize(permissions_, false);
        return;
      }
      sendTuno();
      break;
    default:
      // With no channel nothing is posted here: the press goes to the callback as kStatusSent, and
      // the spinner and button stay as they are.
      _doCallbackWithStatusCode(kStatusSent);
      return;
  }
  // The Lirra and Tuno posts reach this after they have started. That works as long as their
  // results arrive later than this call; an answer from inside it would stop the spinner before it
  // is started. A channel that answers at once has to do these steps first, as the Pennon branch
  // does.
  sending_ = true;
  activityView_->startAnimating();
  confirmButton_->setEnabled(false);
}

void kDailyAppSharePageViewController::sendLirra() {
  lirraMicroblogEngine_->setOperationType(false);
  // The picture may be null, when the user info brings none and the cache holds no readable file
  // for its name.
  lirraMicroblogEngine_->sendMicroblogWithText(bodyTextView_->text(), _getShareImage());
}

void kDailyAppSharePageViewController::sendPennonMicroblog() {
  const PenSdkOauth& session = *pennonMicroblogAuth_;
  // A new client for each post, because it is built from the token and ids of the session as they
  // are now.
  pennonMicroblogOpenApi_ =
      std::make_shared<PenApi>(session.appKey(), session.appSecret(), session.accessToken(),
                               session.accessSecret(), session.openid(), session.oauthType());
  // The client posts a file. Each post writes this share's picture to a file of its own: a file
  // shared by the shares under one name would hold whichever picture came first (the screens'
  // shares all name the app's own picture and bring another), and a payload that brings its own
  // picture leaves nothing in the cache.
  std::string name = userInfo_.string(UserInfo::kImageName).value_or("");
  if (name == UserInfo::kAppSelfDefaultImage) name = kDefaultImageName;
  // The platform sees the file's name: the picture's own where it is a plain file name.
  const std::optional<std::string> cached = getImageLocalCacheFilePath(name);
  if (!cached) name = kDefaultImageName;
  std::optional<platform::Data> bytes;
  // The sources in order are the picture given with the user info, the file the loader cached, and
  // last the preview. The preview steps in when the cached file is missing, unreadable or empty,
  // for instance because the name was no plain file name.
  if (userInfo_.image) {
    bytes = userInfo_.image->jpegData(1.0);
  } else if (cached) {
    bytes = readFile(*cached);
  }
  if ((!bytes || bytes->empty()) && previewImage_) bytes = previewImage_->jpegData(1.0);
  // Must outlive the publish call below: its destructor deletes the file when this method returns.
  // With no bytes at all its path is empty and the post is made with that.
  const PostPictureFile picture(name, bytes.value_or(platform::Data()));
  // The client may answer before it returns, and the page may be let go in that answer.
  const auto keep = shared_from_this();
  // A local reference keeps the client alive through its own call, even if the answer makes the
  // page drop or replace the member.
  const auto api = pennonMicroblogOpenApi_;
  api->publishMicroblogWithImage(picture.path(), bodyTextView_->text(), "", "", "json", "CLIENTIP",
                                 "0");
}

void kDailyAppSharePageViewController::sendTuno() {
  // The picture goes out as an address, not as bytes, so a picture that exists only in memory is
  // not part of a Tuno post.
  PennonParams params = tunoShareParams(userInfo_, bodyTextView_->text());
  const auto images = userInfo_.string(UserInfo::kImageUrl);
  if (images && !images->empty()) params.set("images", *images);
  pennonZoneOAuth_->addTopicWithParams(std::move(params));
}

std::shared_ptr<Image> kDailyAppSharePageViewController::_getShareImage() const {
  // A picture handed over directly wins over the cache. Otherwise this reads the file
  // asynLoadImage stored under the same name, so both must map kAppSelfDefaultImage to
  // kDefaultImageName in the same way.
  if (userInfo_.image) return userInfo_.image;
  std::string name = userInfo_.string(UserInfo::kImageName).value_or("");
  if (name == UserInfo::kAppSelfDefaultImage) name = kDefaultImageName;
  const auto path = getImageLocalCacheFilePath(name);
  if (!path) return nullptr;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*path, error)) return nullptr;
  return imageFromBytes(readFile(*path));
}

// ---- Logging in ----------------------------------------------------------------------------

void kDailyAppSharePageViewController::connect2OpenPlatform(int channel) {
  // The Tuno session runs its own login, so no login screen of the page is opened for it.
  if (channel == kChannelTuno) {
    if (pennonZoneOAuth_) pennonZoneOAuth_->authorize(permissions_, false);
    return;
  }
  if (channel != kChannelLirra && channel != kChannelPennonMicroblog) return;
  // An opener that has been set takes over completely: connectVC_ stays null, and microblogNotify
  // then uses connectCloser_ instead.
  if (connectOpener_) {
    connectOpener_(channel);
    return;
  }
  // An earlier login screen goes first; overwriting connectVC_ alone would leave its view in the
  // window with nothing here to remove it.
  takeConnectScreenAway();
  // The page's own screen: one shared with the share settings would be closed by the other's
  // login, and would close the other's.
  connectVC_ = kAppConnectViewController::create();
  connectVC_->setNType(channel);
  connectVC_->setAuthType(channel);
  if (const auto window = root()) window->addSubview(connectVC_->view());
}

void kDailyAppSharePageViewController::takeConnectScreenAway() {
  // The member is emptied before the view is removed, so a nested call finds nothing left to do.
  // The test for a loaded view avoids building one merely to take it away.
  const auto screen = std::move(connectVC_);
  connectVC_.reset();
  if (screen && screen->isViewLoaded()) screen->view()->removeFromSuperview();
}

// ---- Results -------------------------------------------------------------------------------

void kDailyAppSharePageViewController::microblogNotify(const platform::Notification& notification) {
  const platform::Value& info = notification.userInfo;
  // Missing fields count as class 0 and as failure, so an incomplete notification can never be
  // shown as a success.
  const int resultClass = static_cast<int>(info[SDKUtility::kClassKey].asInteger().value_or(0));
  const bool status = info[SDKUtility::kStatusKey].asBool().value_or(false);
  const bool tuno = iShareToType_ == kChannelTuno;
  // A result after the page left has nobody to tell: the status went out already.
  if (reported_) return;
  // removeSelfView below runs the delegate and the callback, either of which may drop the last
  // outside reference, and the lines after it still use the page.
  const auto keep = shared_from_this();
  if (resultClass == SDKUtility::kClassPost) {
    const platform::Error* error = SDKUtility::errorOf(notification);
    // By its domain too: a failure carries the platform's own error, whose code may be anything.
    const bool refused = !status && error && error->code == SDKUtility::kAccessTokenRefusedCode &&
                         error->domain == SDKUtility::kAccessTokenRefusedDomain;
    if (refused) {
      // Done before the page leaves, while the channel is known. The next check for a token then
      // finds none in this object.
      if (iShareToType_ == kChannelPennonMicroblog) resetPennonMicroblog();
      if (tuno) resetPennonZone();
    }
    // The caller learns that the post failed.
    if (!status && statusCode_ == kStatusSent) statusCode_ = kStatusFailed;
    toast(resultToast(resultClass, status, refused, tuno));
    // The page leaves after a failed post as well as after a successful one. A login result keeps
    // it open, so the user can press send again.
    removeSelfView();
  } else if (resultClass == SDKUtility::kClassLogin) {
    // Only the login of the page's own screen takes it off screen; the page keeps it until its
    // next login or its end.
    if (iShareToType_ == kChannelLirra) {
      if (connectVC_) {
        if (connectVC_->isResultFor(notification) && connectVC_->isViewLoaded()) {
          connectVC_->view()->removeFromSuperview();
        }
      } else if (connectCloser_) {
        connectCloser_();
      }
    }
    toast(resultToast(resultClass, status, false, tuno));
  }
  sending_ = false;
  if (activityView_) activityView_->stopAnimating();
  // The button follows the page's own rule again rather than being turned on whatever the text:
  // once a login has given the page a session, a text over the count must not go out.
  updateConfirmButtonStatus();
}

void kDailyAppSharePageViewController::toast(const std::string& text) {
  if (toastSink_) {
    toastSink_(text);
  } else {
    kAppToastView::showText(text);
  }
}

void kDailyAppSharePageViewController::pennonDidLogin() {
  if (!pennonZoneOAuth_) return;
  // Stored before it is announced, so a listener that restores the login from the defaults already
  // finds the new one.
  storeTunoLogin(pennonZoneOAuth_.get());
  SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(pennonZoneOAuth_.get()));
}

void kDailyAppSharePageViewController::addTopicResponse(const APIResponse& response) {
  if (response.retCode == 0) {
    SDKUtility::sendMicroblogSuccessWithData();
    return;
  }
  for (int64_t code : kTunoRefusedTokenCodes) {
    // Compares the error code with each code that means a refused token. With no match the loop
    // runs out and the plain failure below is sent.
    if (response.errorCode != code) continue;
    // The token was refused: forget it, and let the page clear its session.
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The keys have to go before the failure is announced: initPennonZone restores whatever is
    // stored, and a key left here would bring the refused token back on the next page.
    defaults.remove(kTunoTokenKey);
    defaults.remove(kTunoOpenIdKey);
    defaults.remove(kTunoExpireDateKey);
    SDKUtility::sendMicroblogFailedWithError(nullptr,
                                             SDKUtility::accessTokenRefusedError(response.error));
    return;
  }
  // The platform's own error goes along, so that whoever hears the failure can say why.
  SDKUtility::sendMicroblogFailedWithError(nullptr, response.error);
}

// ---- Leaving -------------------------------------------------------------------------------

void kDailyAppSharePageViewController::backwordButtonAction() {
  if (common::isIos7()) {
    // Gives the screens beneath their light bar text back, which the constructor had changed for
    // this page.
    platform::ui::Application::shared().setStatusBarStyle(
        platform::ui::StatusBarStyle::LightContent);
  }
  // Set before removeSelfView, which passes this code on to the callback.
  statusCode_ = kStatusBack;
  removeSelfView();
}

void kDailyAppSharePageViewController::removeSelfView() {
  // A second call, such as a tap on back while a result is already closing the page, ends here,
  // before a second slide or callback.
  if (reported_) return;
  const auto keep = shared_from_this();
  if (const std::shared_ptr<platform::ui::View>& root = view()) {
    root->setAlpha(1);
    // The target is the present frame moved right by one screen width, from x 0 to 320, so the
    // page leaves on the side it came in from.
    Rect moved = root->frame();
    moved.origin.x += kScreenWidth;
    std::weak_ptr<platform::ui::View> weakRoot = root;
    // The animation's completion holds the page until the view is off screen.
    ViewAnimation::animateWithDuration(
        kSlideSeconds, 0, platform::ui::kAnimationOptionCurveEaseInOut,
        [&] {
          root->setFrame(moved);
          root->setAlpha(0);
        },
        [keep, weakRoot](bool finished) {
          if (!finished) return;
          if (auto rootView = weakRoot.lock()) rootView->removeFromSuperview();
        });
  }
  // A login screen the page opened goes with it.
  takeConnectScreenAway();
  // The delegate hears of it before the callback does. Either may let the page go, and keep holds
  // it until this method is done.
  if (auto delegate = delegate_.lock()) delegate->kDailyAppSharePageViewControllerRemoveSelfView();
  _doCallbackWithStatusCode(statusCode_);
}

void kDailyAppSharePageViewController::_doCallbackWithStatusCode(int statusCode) {
  // The page reports once, however many results arrive; a page without a channel reports each
  // press and stays, as it has no result to wait for.
  if (iShareToType_ != 0 || statusCode != kStatusSent) reported_ = true;
  if (callback_) callback_(statusCode, tag_);
}

// ---- Keyboard ------------------------------------------------------------------------------

void kDailyAppSharePageViewController::keyboardWillShowOrChange(
    const platform::Notification& notification) {
  if (!bodyTextViewParent_ || !bodyTextView_) return;
  const std::optional<Rect> end = platform::ui::keyboardFrameEnd(notification.userInfo);
  if (!end) return;
  const double duration =
      notification.userInfo[platform::ui::kKeyboardAnimationDurationUserInfoKey].asReal().value_or(
          platform::ui::kKeyboardAnimationDuration);
  // The grey ground reaches the keyboard (or the screen's bottom). The white box stops above the
  // keyboard with the margin it keeps on its other sides, and with the keyboard gone it keeps the
  // size it had over it: run down to the screen's bottom, it filled the page beside a picture and
  // a counter left at the top.
  const double keyboardTop =
      std::min(end->origin.y, screenHeight() - platform::ui::kKeyboardHeight);
  ViewAnimation::animateWithDuration(duration, [&] {
    Rect parent = bodyTextViewParent_->frame();
    // If both tops are at 352, the ground is 352 - 65 = 287 high and the box 287 - 2 * 8 = 271.
    // The lower bound of 0 guards against a keyboard frame that starts above the body.
    parent.size.height = std::max(0.0, end->origin.y - parent.origin.y);
    bodyTextViewParent_->setFrame(parent);
    Rect text = bodyTextView_->frame();
    text.size.height = std::max(0.0, keyboardTop - parent.origin.y - 2 * text.origin.y);
    bodyTextView_->setFrame(text);
  });
}

// ---- Pictures ------------------------------------------------------------------------------

void kDailyAppSharePageViewController::asynLoadImage(std::string name,
                                                     std::optional<std::string> url,
                                                     std::optional<platform::Value> imageData) {
  if (name == UserInfo::kAppSelfDefaultImage) {
    name = kDefaultImageName;
    const auto path = platform::Bundle::main().pathForResource("sharebattery", "jpg");
    // A missing resource gives an empty address. download refuses that, so the load ends with no
    // picture instead of an error.
    url = path ? "file://" + path->string() : std::string();
  }
  auto self = std::static_pointer_cast<kDailyAppSharePageViewController>(shared_from_this());
  // The loader holds the page while it runs; the page's deleter takes the last release back to
  // the main thread.
  platform::runInBackground([self = std::move(self), name = std::move(name), url = std::move(url),
                             imageData = std::move(imageData)]() mutable {
    std::shared_ptr<Image> image;
    const std::optional<std::string> path = getImageLocalCacheFilePath(name);
    std::error_code error;
    // A cached file is looked for first and wins over both the dictionary and the address, so a
    // name has to stand for one picture only: new content under an old name is not fetched. A name
    // that is no plain file name has no path and is fetched each time.
    if (path && std::filesystem::is_regular_file(*path, error)) {
      image = imageFromBytes(readFile(*path));
    } else if (imageData) {
      const platform::Value& data = *imageData;
      std::shared_ptr<Image> picture;
      if (auto address = data["u"].asString()) picture = imageFromBytes(download(*address));
      // The picture at "u" may be absent or fail to load; the card is then drawn with its
      // background and texts alone.
      image = getMicroblogImageWithQRimage(picture, data["n"].asString(), data["c"].asString());
      if (image && path) writeAtomically(*path, image->jpegData(1.0));
    } else if (url) {
      const std::optional<platform::Data> bytes = download(*url);
      image = imageFromBytes(bytes);
      // The bytes are stored as they came, and only once they have decoded to an image, so an
      // error page sent in place of a picture does not enter the cache.
      if (image && path) writeAtomically(*path, *bytes);
    }
    platform::runOnMain([self = std::move(self), image = std::move(image)]() mutable {
      self->imageIsLoaded(std::move(image));
      // Lets go of the page inside the main-thread step, so that if this is the last reference,
      // the page is deleted right here.
      self.reset();
    });
  });
}

std::shared_ptr<Image> kDailyAppSharePageViewController::getMicroblogImageWithQRimage(
    const std::shared_ptr<Image>& qrImage, const std::optional<std::string>& name,
    const std::optional<std::string>& count) {
  return drawImage(320, 480, [&](platform::ui::RenderContext& context) {
    // The background fills the whole 320 x 480 card and has to be drawn first. The square above it
    // ends at y 22 + 235 = 257, clear of the name at 290 and the count at 337, and a missing part
    // simply leaves its place empty.
    context.drawImage(*bundleImage("detail_nt_lm_share_bottom.png"), Rect::make(0, 0, 320, 480));
    if (qrImage) context.drawImage(*qrImage, Rect::make(44, 22, 235, 235));
    platform::ui::TextOptions options;
    if (name) {
      options.font = platform::ui::Font::systemFontOfSize(33);
      context.drawText(*name, Rect::make(50, 290, 270, 40), options, Color::black());
    }
    if (count) {
      options.font = platform::ui::Font::systemFontOfSize(19);
      context.drawText(*count, Rect::make(130, 337, 190, 24), options, Color::black());
    }
  });
}

std::shared_ptr<Image> kDailyAppSharePageViewController::resizeImage(
    const std::shared_ptr<Image>& image) {
  if (!image) return nullptr;
  const double width = image->size().width;
  // Only shrinks: a picture 640 wide is scaled by 0.5 to 320, while one of 200 is returned as it
  // is. The full-screen preview relies on pictures no wider than the screen.
  if (width <= kScreenWidth) return image;
  return scaleTo(*image, kScreenWidth / width);
}

void kDailyAppSharePageViewController::imageIsLoaded(std::shared_ptr<Image> image) {
  // Set even for a null image. It means that loading is over, not that there is a picture, and the
  // send button depends on it.
  previewImageIsLoaded_ = true;
  const double height = screenHeight();
  if (image && image->size().width == height) {
    // A landscape screen shot: turned upright before it is shown and sent.
    const platform::ui::Size size = image->size();
    const std::shared_ptr<Image> source = image;
    if (auto turned = drawImage(size.width, size.height, [&](platform::ui::RenderContext& c) {
          c.translate(height / 2, kScreenWidth / 2);
          c.rotate(3 * std::numbers::pi / 2);
          c.scaleBy(1, -1);
          c.drawImage(*source, Rect::make(-kScreenWidth / 2, -height / 2, kScreenWidth, height));
        })) {
      image = turned;
    }
  }
  previewImage_ = image;
  if (imageLoading_) imageLoading_->stopAnimating();
  if (wantToFullScreenDisplay_) {
    // The flag allows one lift in the life of the page. Without it each refresh would raise the
    // preview again, from 94 to 75 to 56.
    if (isTallScreen() && !tallScreenMoved_) {
      tallScreenMoved_ = true;
      Rect area = wantToFullScreenScrollView_->frame();
      area.origin.y -= kTallScreenLift;
      wantToFullScreenScrollView_->setFrame(area);
      previewImageControlButton_->setFrame(Rect::make(0, 0, area.size.width, area.size.height));
      wantToFullScreenDisplay_->setFrame(previewImageControlButton_->frame());
    }
    // Only the shown copy is scaled down. previewImage_ keeps its own size, because a Pennon post
    // may fall back on it.
    wantToFullScreenDisplay_->setImage(resizeImage(previewImage_));
  }
  updateConfirmButtonStatus();
}

// ---- Full-screen preview -------------------------------------------------------------------

void kDailyAppSharePageViewController::wantToFullScrennDisplayPreview() {
  const std::shared_ptr<platform::ui::ScrollView>& area = wantToFullScreenScrollView_;
  // The same button opens and closes the preview. A width that differs from the saved one means it
  // is already enlarged, so this tap shrinks it.
  if (area->frame().size.width != imageOriginFrame_.size.width) {
    area->setBackgroundColor(Color::white());
    touchesEvent();
    return;
  }
  area->setBackgroundColor(Color::black());
  if (!previewImageIsLoaded_) return;
  bodyTextView_->resignFirstResponder();
  // The controls underneath are switched off while the preview covers them; touchesEvent turns
  // them on again when its animation has finished.
  backwordButton_->setUserInteractionEnabled(false);
  confirmButton_->setUserInteractionEnabled(false);
  bodyTextView_->setUserInteractionEnabled(false);
  const double width = kScreenWidth;
  const double height = screenHeight();
  ViewAnimation::animateWithDuration(
      kSlideSeconds, 0, platform::ui::kAnimationOptionCurveEaseInOut, [&] {
        area->setFrame(Rect::make(0, 0, width, height));
        const platform::ui::Size shown = wantToFullScreenDisplay_->image()
                                             ? wantToFullScreenDisplay_->image()->size()
                                             : platform::ui::Size{0, 0};
        // A picture shorter than the screen is centred: 200 x 300 on 320 x 568 goes to x 60, y
        // 134, and there is nothing to scroll. With no image the size is 0 x 0 and only the ground
        // shows.
        if (shown.height < height) {
          wantToFullScreenDisplay_->setFrame(Rect::make(
              (width - shown.width) / 2, (height - shown.height) / 2, shown.width, shown.height));
          area->setContentSize({width, height});
          previewImageControlButton_->setFrame(area->frame());
        } else {
          // A picture as tall as the screen or taller starts at the top, and the content height
          // follows it so that the rest can be scrolled. The button covers the full height, so a
          // tap closes the preview wherever it has been scrolled to.
          area->setContentSize({width, shown.height});
          wantToFullScreenDisplay_->setFrame(
              Rect::make((width - shown.width) / 2, 0, shown.width, shown.height));
          previewImageControlButton_->setFrame(Rect::make(0, 0, width, shown.height));
        }
      });
}

void kDailyAppSharePageViewController::touchesEvent() {
  previewImageControlButton_->setUserInteractionEnabled(true);
  bodyTextView_->becomeFirstResponder();
  Rect frame = imageOriginFrame_;
  // Applies the lift only if the saved frame predates it: 94 becomes 75, and a saved 75 stays.
  // Without the comparison, a page whose picture was ready at once would return to 56.
  if (frame.origin.y == kTallScreenPreviewY && isTallScreen()) frame.origin.y -= kTallScreenLift;
  // The completion below uses a bare this after the animation, so it carries this reference to
  // keep the page alive until then.
  const auto keep = shared_from_this();
  ViewAnimation::animateWithDuration(
      kSlideSeconds, 0, platform::ui::kAnimationOptionCurveEaseInOut,
      [&] {
        wantToFullScreenScrollView_->setFrame(frame);
        wantToFullScreenScrollView_->setContentSize(frame.size);
        // Scrolls back to the top; otherwise a tall picture left half way down would show shifted
        // in the small frame.
        wantToFullScreenScrollView_->setContentOffset({0, 0});
        previewImageControlButton_->setFrame(Rect::make(0, 0, frame.size.width, frame.size.height));
        wantToFullScreenDisplay_->setFrame(previewImageControlButton_->frame());
      },
      [this, keep](bool finished) {
        if (!finished) return;
        bodyTextView_->becomeFirstResponder();
        backwordButton_->setUserInteractionEnabled(true);
        confirmButton_->setUserInteractionEnabled(true);
        bodyTextView_->setUserInteractionEnabled(true);
        updateConfirmButtonStatus();
      });
}

}  // namespace tidora
