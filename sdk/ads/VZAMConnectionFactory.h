// The ads library's URL connections and the replaceable factory that makes them. Every request
// the library sends on its own (ad responses, cached scripts, pings) goes through one of these
// connections, so that a test or a host app can put its own factory in place and see or answer
// each of them.
//
// A connection reports in the order a streaming transfer would: each redirect is asked about,
// then the response (status and headers), its body, and an end, either finished or failed. The
// transfer itself runs on platform::HttpClient, which hands over a whole body at once, so the
// data report comes once, just before the end. A transfer cut after its headers reports its
// response, what body came, and then the failure.
//
// Main thread only: reports arrive on the main run loop.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace tidora {

class VZAMConnection;

// Told of a connection's progress. After the connection is cancelled or destroyed nothing more
// is told, so a delegate may drop its connection from within any of these calls.
class VZAMConnectionDelegate {
 public:
  virtual ~VZAMConnectionDelegate() = default;

  // A redirect `redirect` (a 3xx with a Location) leads to `newURL`, already resolved against
  // the URL it came from. True follows it; false ends the transfer there, with no further
  // report, as cancel() would.
  virtual bool connectionWillRedirect(VZAMConnection& connection,
                                      const platform::HttpResponse& redirect,
                                      const std::string& newURL) = 0;
  // The response's status, headers and URL; its body field is empty.
  virtual void connectionDidReceiveResponse(VZAMConnection& connection,
                                            const platform::HttpResponse& response) = 0;
  // The body, when there is one.
  virtual void connectionDidReceiveData(VZAMConnection& connection, const platform::Data& data) = 0;
  virtual void connectionDidFinishLoading(VZAMConnection& connection) = 0;
  // The transfer broke off: `failure` says why (its error and message) and keeps whatever
  // status and headers had come.
  virtual void connectionDidFail(VZAMConnection& connection,
                                 const platform::HttpResponse& failure) = 0;
};

class VZAMConnection {
 public:
  virtual ~VZAMConnection() = default;

  // Starts the transfer; a second call does nothing.
  virtual void start() = 0;
  // Stops the transfer; the delegate hears nothing more. Destroying the connection cancels it.
  virtual void cancel() = 0;
  virtual const platform::HttpRequest& request() const = 0;
};

// Makes the library's connections.
class VZAMConnectionFactory {
 public:
  virtual ~VZAMConnectionFactory() = default;

  // A connection already started.
  virtual std::unique_ptr<VZAMConnection> connectionWithRequest(platform::HttpRequest request,
                                                                VZAMConnectionDelegate* delegate) = 0;
  // A connection started only when `startImmediately` is set; null when none can be made.
  // `delegate` must outlive the connection or cancel it first.
  virtual std::unique_ptr<VZAMConnection> newConnectionWithRequest(
      platform::HttpRequest request, VZAMConnectionDelegate* delegate, bool startImmediately) = 0;
};

// The factory the library uses unless another is put in place: connections over the process's
// HttpClient, each redirect asked about.
class VZAMNSURLConnectionFactory : public VZAMConnectionFactory {
 public:
  // The factory in place, a VZAMNSURLConnectionFactory on first use.
  static VZAMConnectionFactory& sharedFactory();
  // Puts `factory` in place; null puts the default back. Connections already made keep running.
  static void setSharedFactory(std::shared_ptr<VZAMConnectionFactory> factory);

  std::unique_ptr<VZAMConnection> connectionWithRequest(platform::HttpRequest request,
                                                        VZAMConnectionDelegate* delegate) override;
  std::unique_ptr<VZAMConnection> newConnectionWithRequest(platform::HttpRequest request,
                                                           VZAMConnectionDelegate* delegate,
                                                           bool startImmediately) override;
};

}  // namespace tidora
