// Sends the creative information of an ad the user reports from the creative-information dialog
// to the report endpoint as JSON, so whoever serves the ads can see what was shown. The answer
// is of no interest: nothing is retried, and a failure is dropped.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Url.h"
#include "sdk/ads/VZAURLConnection.h"

namespace tidora {

class VZABadAdUtil final : public VZAURLConnectionDelegate,
                           public std::enable_shared_from_this<VZABadAdUtil> {
 public:
  // The user default that names the report address (the core script's constants store it).
  static constexpr std::string_view kReportPathKey = "bad_ad_report_path";
  // The host role that answers reports when the user defaults name no address, and its path.
  static constexpr std::string_view kReportRole = "adsreport";
  static constexpr std::string_view kReportPath = "/s/reportAd";

  // The process's reporter, made on first use and kept for the process's life.
  static VZABadAdUtil& sharedInstance();
  // A reporter of its own, for callers that must not share the process's latest report.
  static std::shared_ptr<VZABadAdUtil> create();
  // Stops every report still under way, the let-go ones too, so none tells anybody.
  ~VZABadAdUtil() override;
  VZABadAdUtil(const VZABadAdUtil&) = delete;
  VZABadAdUtil& operator=(const VZABadAdUtil&) = delete;

  // POSTs jsonData(creativeInfo) to badAdURL() with the library's user agent; with no address
  // nothing is sent. A report still under way is let go, not cancelled: it runs to its end with
  // its answer ignored, and the new one becomes connection().
  void reportBadAd(const std::optional<std::string>& creativeInfo);
  // The user default kReportPathKey when it holds a non-empty string, else the kReportRole
  // role's base URL joined to kReportPath; nullopt when that text does not parse as a URL or the
  // role is unknown.
  std::optional<platform::Url> badAdURL() const;
  // UTF-8 JSON text of one object whose only key "debugHeader" holds `creativeInfo`, or null
  // when there is none.
  static platform::Data jsonData(const std::optional<std::string>& creativeInfo);
  // A new connection for one report.
  static std::shared_ptr<VZAURLConnection> urlConnection();

  // The latest report's connection, or null before the first report.
  const std::shared_ptr<VZAURLConnection>& connection() const { return connection_; }
  // Makes `connection` the latest report's; the one it replaces is let go as reportBadAd does.
  void setConnection(std::shared_ptr<VZAURLConnection> connection);

  // VZAURLConnectionDelegate: redirects are followed, nothing is cached, every answer ignored.
  std::optional<platform::Error> shouldRedirectToURL(const platform::Url& url) override;
  void loadDidReceiveRedirectResponse(const platform::HttpResponse& response) override;
  bool loadShouldUseCachedResponse(const platform::HttpResponse& response) override;
  void loadDidReceiveCachedResponse(const platform::HttpResponse& response) override;
  void loadDidFinish(const std::string& body, const platform::Url& baseURL) override;
  void loadDidFail(const std::optional<platform::Error>& error, int httpStatusCode) override;

 private:
  VZABadAdUtil() = default;

  // Forgets the let-go reports that have ended.
  void dropEndedReports();

  std::shared_ptr<VZAURLConnection> connection_;
  // Earlier reports still under way: kept alive so they reach their end rather than being cut.
  std::vector<std::shared_ptr<VZAURLConnection>> letGo_;
};

}  // namespace tidora
