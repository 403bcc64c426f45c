// A client-role HTTP connection over a fake transport connection that records
// what is sent: drives the message assembler without sockets.
#pragma once

#include "Http/Private/QelHttpConnectionPrivate.h"
#include "Http/QelHttpEndpoint.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

class HttpTestConnection {
 public:
  explicit HttpTestConnection(QelAllocator* allocator, QelInt role = QEL_HTTPCONNECTION_ROLE_Client,
                              const char* method = "GET") {
    table_.Send = Send;
    transport_.base.table = &table_;
    transport_.self = this;
    endpoint_.allocator = allocator;
    endpoint_.owner = this;
    endpoint_.callback = Delivered;
    endpoint_.socket = nullptr;
    QelHttpConnectionConstruct_(&connection_, &endpoint_, role, QEL_HTTPTRANSPORT_STATE_Connected);
    connection_.transportConnection = &transport_.base;
    QelHttpRequestConstruct(&request_, "http://peer.test/servers.json", method, allocator);
    QelHttpResponseConstruct(&response_, allocator);
  }
  ~HttpTestConnection() {
    QelHttpConnectionDestruct_(&connection_);
    QelHttpRequestDestruct(&request_);
    QelHttpResponseDestruct(&response_);
  }
  HttpTestConnection(const HttpTestConnection&) = delete;
  HttpTestConnection& operator=(const HttpTestConnection&) = delete;

  bool SendRequest() { return QelHttpConnectionSetExchange_(&connection_, &request_, &response_); }
  // The next exchange, into a fresh response record.
  bool SendNextRequest() {
    QelHttpResponseDestruct(&response_);
    QelHttpResponseConstruct(&response_, endpoint_.allocator);
    return SendRequest();
  }
  void Receive(const std::string& bytes) { QelHttpConnectionDataReceived(&connection_, bytes.data(), bytes.size()); }
  // The peer closed the connection.
  void PeerCloses() { QelHttpConnectionFailed_(&connection_); }

  QelHttpConnection* connection() { return &connection_; }
  QelHttpRequest* request() { return &request_; }
  QelHttpResponse* response() { return &response_; }
  std::string body() const {
    return std::string(reinterpret_cast<const char*>(QelHttpResponseGetBody(&response_)),
                       QelHttpResponseGetBodySize(&response_));
  }
  const std::string& sent() const { return sent_; }
  int deliveries() const { return deliveries_; }
  void FailSends() { failSends_ = true; }

  // The last server-side exchange, copied before the connection frees it.
  std::string deliveredRequestBody;
  std::string deliveredRequestTarget;
  // Every server-side request as target and body, in order.
  std::vector<std::pair<std::string, std::string>> deliveredRequests;
  // Called once, inside the next delivery, as the owner's callback would act.
  std::function<void()> onDelivered;

 private:
  struct FakeTransport {
    QelTransportConnection base;
    HttpTestConnection* self;
  };
  static QelBool Send(QelTransportConnection* base, const void* data, QelSizeT length) {
    HttpTestConnection* self = reinterpret_cast<FakeTransport*>(base)->self;
    if (self->failSends_) return false;
    self->sent_.append(static_cast<const char*>(data), length);
    return true;
  }
  static void Delivered(QelHttpRequest* request, QelHttpResponse*, void* owner, QelHttpConnection*) {
    auto* self = static_cast<HttpTestConnection*>(owner);
    ++self->deliveries_;
    if (self->onDelivered) std::exchange(self->onDelivered, nullptr)();
    if (request != nullptr) {
      self->deliveredRequestBody = QelStringCStr(&request->body);
      self->deliveredRequestTarget = QelStringCStr(&request->target);
      self->deliveredRequests.emplace_back(self->deliveredRequestTarget, self->deliveredRequestBody);
    }
  }

  QelTransportConnectionPlugIn table_{};
  FakeTransport transport_;
  QelHttpEndpoint endpoint_{};
  QelHttpConnection connection_;
  QelHttpRequest request_;
  QelHttpResponse response_;
  std::string sent_;
  int deliveries_ = 0;
  bool failSends_ = false;
};

}  // namespace qel::test
