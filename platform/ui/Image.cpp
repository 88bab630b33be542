#include "platform/ui/Image.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CairoSupport.h"

namespace platform::ui {
namespace {

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

double validScale(double scale) {
  return std::isfinite(scale) && scale > 0 ? scale : 1;
}

bool isPng(std::span<const uint8_t> b) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

uint32_t packOpaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xff000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// --- PNG, through cairo's reader and writer --------------------------------------------------

struct ReadCursor {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  if (cursor->bytes.size() - cursor->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cursor->bytes.data() + cursor->offset, length);
  cursor->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<Data*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Checked before a decoder allocates anything: the header's size alone decides how much memory
// a decoder claims, and a few hundred bytes can declare gigabytes.
bool checkPixelSize(uint64_t width, uint64_t height, std::string* error) {
  if (width <= uint64_t{Image::kMaxPixelSide} && height <= uint64_t{Image::kMaxPixelSide} &&
      width * height <= Image::kMaxPixelCount) {
    return true;
  }
  setError(error, "image too large: " + std::to_string(width) + "x" + std::to_string(height) +
                      " (at most " + std::to_string(Image::kMaxPixelSide) + " on a side and " +
                      std::to_string(Image::kMaxPixelCount) + " pixels)");
  return false;
}

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::shared_ptr<Image> decodePng(std::span<const uint8_t> bytes, double scale, std::string* error) {
  // The header chunk must come first: length 13, "IHDR", width, height.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    setError(error, "PNG data cannot be decoded: no header chunk");
    return nullptr;
  }
  if (!checkPixelSize(bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20), error)) {
    return nullptr;
  }
  ReadCursor cursor{bytes};
  CairoSurfacePtr surface(cairo_image_surface_create_from_png_stream(readChunk, &cursor));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    setError(error, std::string("PNG data cannot be decoded: ") +
                        cairo_status_to_string(cairo_surface_status(surface.get())));
    return nullptr;
  }
  auto image = imageFromSurface(surface.get(), scale);
  if (!image) setError(error, "PNG data has no pixels");
  return image;
}

// --- JPEG, through libjpeg -------------------------------------------------------------------
//
// libjpeg reports fatal errors by calling error_exit, which must not return; it jumps back to
// the setjmp in the functions below. Those functions keep only trivially destructible state
// between setjmp and the jump, and copy results into C++ objects afterwards.

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// libjpeg only warns when the data ends early and then pads the rest of the picture with grey;
// a cut-off file is a failed read to us, not a picture. Other warnings (stray bytes between
// markers, common in camera files) are harmless and stay silent.
void jpegMessage(j_common_ptr info, int level) {
  const bool cutOff =
      info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER;
  if (level < 0 && cutOff) jpegErrorExit(info);
}

JpegError* installJpegErrors(JpegError* err) {
  jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpegErrorExit;
  err->mgr.emit_message = jpegMessage;
  err->message[0] = '\0';
  return err;
}

// Owns a decompressor from its creation on, so that every way out of a decode frees it: a
// libjpeg error (the jump lands in the scope that holds this), a refused size, an exception.
struct JpegDecompressor {
  JpegError err;
  jpeg_decompress_struct info{};  // zeroed, so destroying it before creation is harmless
  bool created = false;

  JpegDecompressor() = default;
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;
  ~JpegDecompressor() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// What the rows go into: 3 bytes a pixel, sized once the header is read and checked.
struct RgbBuffer {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
};

// Decodes into `out`. Answers false with the reason in `error` on failure.
bool decodeJpegRows(std::span<const uint8_t> bytes, JpegDecompressor& d, RgbBuffer& out,
                    std::string* error) {
  jpeg_decompress_struct* info = &d.info;
  info->err = &installJpegErrors(&d.err)->mgr;
  // Only trivially destructible locals live between here and the last libjpeg call.
  if (setjmp(d.err.jump)) {
    setError(error, std::string("JPEG data cannot be decoded: ") + d.err.message);
    return false;
  }
  d.created = true;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  if (!checkPixelSize(info->image_width, info->image_height, error)) return false;
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  if (info->output_components != 3) {
    setError(error, "JPEG data cannot be decoded as RGB");
    return false;
  }
  const size_t stride = size_t{info->output_width} * 3;
  // Within the size bound this is at most a few hundred MB; should even that fail, the
  // exception leaves through the decompressor's owner, which frees it.
  out.rgb.assign(stride * info->output_height, 0);
  out.width = static_cast<int>(info->output_width);
  out.height = static_cast<int>(info->output_height);
  uint8_t* const rgb = out.rgb.data();
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = rgb + stride * info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

std::shared_ptr<Image> decodeJpeg(std::span<const uint8_t> bytes, double scale,
                                  std::string* error) {
  RgbBuffer buffer;
  try {
    JpegDecompressor decompressor;
    if (!decodeJpegRows(bytes, decompressor, buffer, error)) return nullptr;
  } catch (const std::bad_alloc&) {
    setError(error, "JPEG data cannot be decoded: out of memory");
    return nullptr;
  }
  if (buffer.width <= 0 || buffer.height <= 0) {
    setError(error, "JPEG data has no pixels");
    return nullptr;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(buffer.width) * buffer.height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = packOpaque(buffer.rgb[3 * i], buffer.rgb[3 * i + 1], buffer.rgb[3 * i + 2]);
  }
  return Image::withPixels(buffer.width, buffer.height, std::move(pixels), scale);
}

// Encodes `rgb` rows; the output buffer is malloc'ed by libjpeg and freed by the caller.
bool encodeJpegRows(const uint8_t* rgb, int width, int height, int quality, JpegError* err,
                    jpeg_compress_struct* info, unsigned char** out, unsigned long* outSize) {
  info->err = &installJpegErrors(err)->mgr;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(info);
    return false;
  }
  jpeg_create_compress(info);
  jpeg_mem_dest(info, out, outSize);
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  jpeg_start_compress(info, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (info->next_scanline < info->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb) + stride * info->next_scanline;
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return true;
}

// "name", "name.png", "name@2x.png" -> stem without "@2x" and extension (png by default).
struct ResourceName {
  std::string stem;
  std::string type;
};

ResourceName splitName(std::string_view name) {
  ResourceName r;
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  const bool hasType =
      dot != std::string_view::npos && dot > 0 && (slash == std::string_view::npos || dot > slash);
  r.stem = std::string(hasType ? name.substr(0, dot) : name);
  r.type = hasType ? std::string(name.substr(dot + 1)) : "png";
  if (r.stem.size() > 3 && r.stem.ends_with("@2x")) r.stem.resize(r.stem.size() - 3);
  return r;
}

// Never destroyed, like the cache: a decode started by prefetchNamed may still end after exit
// began.
std::mutex& cacheMutex() {
  static auto* const m = new std::mutex;
  return *m;
}

// A bundle image by name: decoded, or still decoding on the thread that claimed it.
using PendingImage = std::shared_future<std::shared_ptr<Image>>;
using ImagePromise = std::promise<std::shared_ptr<Image>>;

std::map<std::string, PendingImage, std::less<>>& namedCache() {
  static auto* const cache = new std::map<std::string, PendingImage, std::less<>>;
  return *cache;
}

// The cache's key: the same name means another file in another bundle or language.
std::string namedKey(std::string_view name) {
  std::string key = Bundle::main().path().string();
  key += '\n';
  key += Bundle::language();
  key += '\n';
  key += name;
  return key;
}

// The cache's entry for `key`: an entry already there in `*found`, or a new one whose promise
// the caller answers (with loadNamed) and must fulfil through fulfilNamed.
std::shared_ptr<ImagePromise> claimNamed(const std::string& key, PendingImage* found) {
  std::lock_guard<std::mutex> lock(cacheMutex());
  auto it = namedCache().find(key);
  if (it != namedCache().end()) {
    *found = it->second;
    return nullptr;
  }
  auto promise = std::make_shared<ImagePromise>();
  namedCache().emplace(key, promise->get_future().share());
  return promise;
}

// Answers everyone waiting for `key`; a name that was not found is tried again next time.
void fulfilNamed(const std::string& key, ImagePromise& promise,
                 const std::shared_ptr<Image>& image) {
  promise.set_value(image);
  if (image) return;
  std::lock_guard<std::mutex> lock(cacheMutex());
  namedCache().erase(key);
}

std::shared_ptr<Image> loadNamed(std::string_view name) {
  const Bundle& bundle = Bundle::main();
  const ResourceName r = splitName(name);
  if (auto path = bundle.pathForResource(r.stem + "@2x", r.type)) {
    if (auto image = Image::withContentsOfFile(*path)) return image;
  }
  if (auto path = bundle.pathForResource(r.stem, r.type)) return Image::withContentsOfFile(*path);
  return nullptr;
}

}  // namespace

Image::Image(Token, int width, int height, std::vector<uint32_t> pixels, double scale)
    : width_(width), height_(height), pixels_(std::move(pixels)), scale_(validScale(scale)) {}

std::shared_ptr<Image> Image::named(std::string_view name) {
  if (name.empty()) return nullptr;
  const std::string key = namedKey(name);
  PendingImage found;
  const auto promise = claimNamed(key, &found);
  if (!promise) return found.get();
  auto image = loadNamed(name);
  fulfilNamed(key, *promise, image);
  return image;
}

void Image::prefetchNamed(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty()) continue;
    std::string key = namedKey(name);
    PendingImage found;
    auto promise = claimNamed(key, &found);
    if (!promise) continue;
    runInBackground([name, key = std::move(key), promise = std::move(promise)] {
      fulfilNamed(key, *promise, loadNamed(name));
    });
  }
}

std::shared_ptr<Image> Image::namedOrMissing(std::string_view name) {
  if (auto image = named(name)) return image;
  return missing(std::string(name));
}

void Image::clearNamedCache() {
  std::lock_guard<std::mutex> lock(cacheMutex());
  namedCache().clear();
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::filesystem::path& path,
                                                 std::string* error) {
  // A picture the app ships or downloaded with a list: bounded, a FIFO never waited on.
  auto bytes = readShippedFile(path, error);
  if (!bytes) return nullptr;
  const std::string stem = path.stem().string();
  return withData(*bytes, stem.ends_with("@2x") ? 2 : 1, error);
}

std::shared_ptr<Image> Image::withData(std::span<const uint8_t> bytes, double scale,
                                       std::string* error) {
  if (isPng(bytes)) return decodePng(bytes, validScale(scale), error);
  if (isJpeg(bytes)) return decodeJpeg(bytes, validScale(scale), error);
  setError(error, bytes.empty() ? "no image data" : "the data is neither PNG nor JPEG");
  return nullptr;
}

std::shared_ptr<Image> Image::withPixels(int width, int height, std::vector<uint32_t> pixels,
                                         double scale) {
  if (width <= 0 || height <= 0) return nullptr;
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return nullptr;
  return std::make_shared<Image>(Token{}, width, height, std::move(pixels), scale);
}

std::shared_ptr<Image> Image::missing(std::string name, Size size) {
  auto image = std::make_shared<Image>(Token{}, 0, 0, std::vector<uint32_t>{}, 1);
  image->missing_ = true;
  image->name_ = std::move(name);
  image->missingSize_ = Size{std::max(0.0, size.width), std::max(0.0, size.height)};
  return image;
}

Size Image::size() const {
  if (missing_) return missingSize_;
  return Size{width_ / scale_, height_ / scale_};
}

Rgba8 Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
  const uint8_t a = p >> 24;
  if (a == 0) return {};
  auto channel = [a](uint32_t premultiplied) {
    return static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a));
  };
  return Rgba8{channel((p >> 16) & 0xff), channel((p >> 8) & 0xff), channel(p & 0xff), a};
}

bool Image::hasCapInsets() const {
  return caps_.top > 0 || caps_.left > 0 || caps_.bottom > 0 || caps_.right > 0;
}

std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
  const Size s = size();
  EdgeInsets caps;
  if (leftCapWidth > 0) {
    caps.left = leftCapWidth;
    caps.right = std::max(0.0, s.width - leftCapWidth - 1);
  }
  if (topCapHeight > 0) {
    caps.top = topCapHeight;
    caps.bottom = std::max(0.0, s.height - topCapHeight - 1);
  }
  return resizableImage(caps);
}

std::shared_ptr<Image> Image::resizableImage(EdgeInsets capInsets) const {
  auto image = std::make_shared<Image>(Token{}, width_, height_, pixels_, scale_);
  image->caps_ = EdgeInsets{std::max(0.0, capInsets.top), std::max(0.0, capInsets.left),
                            std::max(0.0, capInsets.bottom), std::max(0.0, capInsets.right)};
  image->missing_ = missing_;
  image->name_ = name_;
  image->missingSize_ = missingSize_;
  return image;
}

std::shared_ptr<Image> Image::crop(const Rect& pixelRect) const {
  if (missing_ || !std::isfinite(pixelRect.minX()) || !std::isfinite(pixelRect.minY()) ||
      !std::isfinite(pixelRect.maxX()) || !std::isfinite(pixelRect.maxY())) {
    return nullptr;
  }
  const int x0 = static_cast<int>(std::clamp(std::floor(pixelRect.minX()), 0.0, 1.0 * width_));
  const int y0 = static_cast<int>(std::clamp(std::floor(pixelRect.minY()), 0.0, 1.0 * height_));
  const int x1 = static_cast<int>(std::clamp(std::ceil(pixelRect.maxX()), 0.0, 1.0 * width_));
  const int y1 = static_cast<int>(std::clamp(std::ceil(pixelRect.maxY()), 0.0, 1.0 * height_));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(x1 - x0) * (y1 - y0));
  for (int y = y0; y < y1; ++y) {
    const auto row = pixels_.begin() + static_cast<ptrdiff_t>(y) * width_;
    out.insert(out.end(), row + x0, row + x1);
  }
  return withPixels(x1 - x0, y1 - y0, std::move(out), scale_);
}

std::shared_ptr<Image> Image::withScale(double scale) const {
  if (!std::isfinite(scale) || scale <= 0 || missing_) return nullptr;
  return std::make_shared<Image>(Token{}, width_, height_, pixels_, scale);
}

Data Image::pngData() const {
  Data out;
  CairoSurfacePtr surface = surfaceForImage(*this);
  if (!surface) return out;
  if (cairo_surface_write_to_png_stream(surface.get(), writeChunk, &out) != CAIRO_STATUS_SUCCESS) {
    out.clear();
  }
  return out;
}

Data Image::jpegData(double quality) const {
  if (missing_ || pixels_.empty()) return {};
  if (!std::isfinite(quality)) quality = 1;
  const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  // Premultiplied colour over black is the colour itself: drop the alpha byte.
  std::vector<uint8_t> rgb(pixels_.size() * 3);
  for (size_t i = 0; i < pixels_.size(); ++i) {
    rgb[3 * i] = (pixels_[i] >> 16) & 0xff;
    rgb[3 * i + 1] = (pixels_[i] >> 8) & 0xff;
    rgb[3 * i + 2] = pixels_[i] & 0xff;
  }
  JpegError err;
  jpeg_compress_struct info;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok =
      encodeJpegRows(rgb.data(), width_, height_, std::max(q, 1), &err, &info, &buffer, &size);
  Data out;
  if (ok && buffer) out.assign(buffer, buffer + size);
  std::free(buffer);
  return out;
}

bool Image::writePng(const std::filesystem::path& path, std::string* error) const {
  const Data png = pngData();
  if (png.empty()) {
    setError(error, missing_ ? "a missing image has no pixels to write" : "PNG encoding failed");
    return false;
  }
  return writeFileAtomically(path, std::span<const uint8_t>(png), error);
}

// --- the cairo bridge ------------------------------------------------------------------------

CairoSurfacePtr surfaceForImage(const Image& image) {
  if (image.isMissing() || image.pixels().empty()) return nullptr;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels().data()));
  CairoSurfacePtr surface(cairo_image_surface_create_for_data(
      data, CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

CairoSurfacePtr createImageSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    return nullptr;
  }
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (width > 0 && height > 0 && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
    // Already our layout, RGB24 short only of its opaque alpha: one copy of the rows, where a
    // conversion through another surface would claim and fill the bitmap twice more (a tenth of
    // a second for the larger bundle images on a busy machine).
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      pixels.insert(pixels.end(), row, row + width);
    }
    if (format == CAIRO_FORMAT_RGB24) {
      for (uint32_t& pixel : pixels) pixel |= 0xff000000u;
    }
    return Image::withPixels(width, height, std::move(pixels), scale);
  }
  CairoSurfacePtr argb = createImageSurface(width, height);
  if (!argb) return nullptr;
  {
    // Painting converts RGB24, A8 and the rest into ARGB32.
    CairoPtr cr(cairo_create(argb.get()));
    cairo_set_source_surface(cr.get(), surface, 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(argb.get());
  const unsigned char* data = cairo_image_surface_get_data(argb.get());
  const int stride = cairo_image_surface_get_stride(argb.get());
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + static_cast<size_t>(y) * width,
                data + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
  }
  return Image::withPixels(width, height, std::move(pixels), scale);
}

}  // namespace platform::ui
