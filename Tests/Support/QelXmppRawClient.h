// A client stream of our own to a server on loopback, over a blocking socket:
// what it sends is text, what it waits for is the end of an element. Enough
// to log in in the clear and exchange stanzas with a real server.
#pragma once

#include <string>

namespace qel::test {

class XmppRawClient {
 public:
  explicit XmppRawClient(unsigned port);
  ~XmppRawClient();
  XmppRawClient(const XmppRawClient&) = delete;
  XmppRawClient& operator=(const XmppRawClient&) = delete;

  bool connected() const { return connected_; }
  bool Send(const std::string& text);
  // Everything received up to and including the first `end` not yet taken;
  // "" when the server closed or kept silent for five seconds.
  std::string Until(const std::string& end);
  // Opens a client stream to "localhost" and gives back its features.
  std::string OpenStream();
  // Authenticates `user` with PLAIN, restarts the stream and binds `resource`.
  bool LogIn(const std::string& user, const std::string& password, const std::string& resource);

 private:
  int socket_;
  bool connected_ = false;
  std::string buffer_;
};

// The element named `name` inside `text` ("" when there is none).
std::string XmppElementIn(const std::string& text, const std::string& name);
std::string XmppBase64(const std::string& bytes);

}  // namespace qel::test
