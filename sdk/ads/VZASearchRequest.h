// A search ad's request: the query and the look of the search banner (colours, font, border),
// which travel to the ad server as the additional parameters of an ordinary ad request, built
// by request(). A facade: create() makes a VZASearchRequestPrivate, which holds the state.
//
// The background is either solid or a gradient, never both. Colours and texts left unset (none)
// stay out of the request; the header size, border type and border thickness always go.
// Main thread only, as the banner that loads it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

namespace tidora {

class VZARequest;

class VZASearchRequest {
 public:
  // The border types: borderType's values.
  enum BorderType : int {
    kBorderTypeNone = 0,
    kBorderTypeDashed = 1,
    kBorderTypeDotted = 2,
    kBorderTypeSolid = 3,
  };

  // A new search request with nothing set: a VZASearchRequestPrivate.
  static std::shared_ptr<VZASearchRequest> create();

  virtual ~VZASearchRequest() = default;
  VZASearchRequest(const VZASearchRequest&) = delete;
  VZASearchRequest& operator=(const VZASearchRequest&) = delete;

  // "q".
  virtual const std::optional<std::string>& query() const = 0;
  virtual void setQuery(std::optional<std::string> query) = 0;
  // "bgcolor": the solid background.
  virtual const std::optional<platform::ui::Color>& backgroundColor() const = 0;
  // "gradientfrom" and "gradientto": the gradient background.
  virtual const std::optional<platform::ui::Color>& gradientFrom() const = 0;
  virtual const std::optional<platform::ui::Color>& gradientTo() const = 0;
  // A solid background of `color`; any gradient goes.
  virtual void setBackgroundSolid(std::optional<platform::ui::Color> color) = 0;
  // A gradient background from `from` to `to`; a solid background goes. When either colour is
  // none nothing changes, so a half-given gradient never replaces a complete background.
  virtual void setBackgroundGradientFrom(std::optional<platform::ui::Color> from,
                                         std::optional<platform::ui::Color> to) = 0;
  // "hcolor".
  virtual const std::optional<platform::ui::Color>& headerColor() const = 0;
  virtual void setHeaderColor(std::optional<platform::ui::Color> color) = 0;
  // "dcolor".
  virtual const std::optional<platform::ui::Color>& descriptionTextColor() const = 0;
  virtual void setDescriptionTextColor(std::optional<platform::ui::Color> color) = 0;
  // "acolor".
  virtual const std::optional<platform::ui::Color>& anchorTextColor() const = 0;
  virtual void setAnchorTextColor(std::optional<platform::ui::Color> color) = 0;
  // "font".
  virtual const std::optional<std::string>& fontFamily() const = 0;
  virtual void setFontFamily(std::optional<std::string> family) = 0;
  // "headersize"; 0 by default.
  virtual int headerTextSize() const = 0;
  virtual void setHeaderTextSize(int size) = 0;
  // "bcolor".
  virtual const std::optional<platform::ui::Color>& borderColor() const = 0;
  virtual void setBorderColor(std::optional<platform::ui::Color> color) = 0;
  // "btype": one of BorderType; another value sends no border type. kBorderTypeNone by default.
  virtual int borderType() const = 0;
  virtual void setBorderType(int type) = 0;
  // "bthick"; 0 by default.
  virtual int borderThickness() const = 0;
  virtual void setBorderThickness(int thickness) = 0;
  // "channel".
  virtual const std::optional<std::string>& customChannels() const = 0;
  virtual void setCustomChannels(std::optional<std::string> channels) = 0;

  // A new ad request whose additional parameters are the query and the look: "q", "bgcolor",
  // "gradientfrom", "gradientto", "hcolor", "dcolor", "acolor", "font" for what is set,
  // "headersize" always, "bcolor" when set, "btype" for a known border type, "bthick" always and
  // "channel" when set. A colour that has no hex text (a pattern) sends nothing for its key.
  std::shared_ptr<VZARequest> request() const;

  // "#rrggbb" in lower-case hex, each component times 255 cut to an integer; none for a
  // pattern colour, which has no components to send.
  static std::optional<std::string> hexStringFromColor(const platform::ui::Color& color);
  // "none", "dashed", "dotted" or "solid" for 0 to 3; none for any other value.
  static std::optional<std::string> getBorderTypeString(int type);

 protected:
  VZASearchRequest() = default;
};

class VZASearchRequestPrivate final : public VZASearchRequest {
 public:
  VZASearchRequestPrivate() = default;

  const std::optional<std::string>& query() const override { return query_; }
  void setQuery(std::optional<std::string> query) override { query_ = std::move(query); }
  const std::optional<platform::ui::Color>& backgroundColor() const override {
    return backgroundColor_;
  }
  const std::optional<platform::ui::Color>& gradientFrom() const override { return gradientFrom_; }
  const std::optional<platform::ui::Color>& gradientTo() const override { return gradientTo_; }
  void setBackgroundSolid(std::optional<platform::ui::Color> color) override;
  void setBackgroundGradientFrom(std::optional<platform::ui::Color> from,
                                 std::optional<platform::ui::Color> to) override;
  const std::optional<platform::ui::Color>& headerColor() const override { return headerColor_; }
  void setHeaderColor(std::optional<platform::ui::Color> color) override {
    headerColor_ = std::move(color);
  }
  const std::optional<platform::ui::Color>& descriptionTextColor() const override {
    return descriptionTextColor_;
  }
  void setDescriptionTextColor(std::optional<platform::ui::Color> color) override {
    descriptionTextColor_ = std::move(color);
  }
  const std::optional<platform::ui::Color>& anchorTextColor() const override {
    return anchorTextColor_;
  }
  void setAnchorTextColor(std::optional<platform::ui::Color> color) override {
    anchorTextColor_ = std::move(color);
  }
  const std::optional<std::string>& fontFamily() const override { return fontFamily_; }
  void setFontFamily(std::optional<std::string> family) override {
    fontFamily_ = std::move(family);
  }
  int headerTextSize() const override { return headerTextSize_; }
  void setHeaderTextSize(int size) override { headerTextSize_ = size; }
  const std::optional<platform::ui::Color>& borderColor() const override { return borderColor_; }
  void setBorderColor(std::optional<platform::ui::Color> color) override {
    borderColor_ = std::move(color);
  }
  int borderType() const override { return borderType_; }
  void setBorderType(int type) override { borderType_ = type; }
  int borderThickness() const override { return borderThickness_; }
  void setBorderThickness(int thickness) override { borderThickness_ = thickness; }
  const std::optional<std::string>& customChannels() const override { return customChannels_; }
  void setCustomChannels(std::optional<std::string> channels) override {
    customChannels_ = std::move(channels);
  }

 private:
  std::optional<std::string> query_;
  std::optional<platform::ui::Color> backgroundColor_;
  std::optional<platform::ui::Color> gradientFrom_;
  std::optional<platform::ui::Color> gradientTo_;
  std::optional<platform::ui::Color> headerColor_;
  std::optional<platform::ui::Color> descriptionTextColor_;
  std::optional<platform::ui::Color> anchorTextColor_;
  std::optional<std::string> fontFamily_;
  int headerTextSize_ = 0;
  std::optional<platform::ui::Color> borderColor_;
  int borderType_ = kBorderTypeNone;
  int borderThickness_ = 0;
  std::optional<std::string> customChannels_;
};

}  // namespace tidora
