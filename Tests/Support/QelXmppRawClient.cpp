#include "Support/QelXmppRawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace qel::test {

XmppRawClient::XmppRawClient(unsigned port) : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
  timeval limit{5, 0};
  setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

XmppRawClient::~XmppRawClient() { close(socket_); }

bool XmppRawClient::Send(const std::string& text) {
  return send(socket_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

std::string XmppRawClient::Until(const std::string& end) {
  for (;;) {
    const std::size_t at = buffer_.find(end);
    if (at != std::string::npos) {
      std::string taken = buffer_.substr(0, at + end.size());
      buffer_.erase(0, at + end.size());
      return taken;
    }
    char chunk[4096];
    const ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
    if (n <= 0) return "";
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string XmppRawClient::OpenStream() {
  if (!Send("<?xml version='1.0'?><stream:stream to='localhost' version='1.0' xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams'>")) {
    return "";
  }
  return Until("</stream:features>");
}

bool XmppRawClient::LogIn(const std::string& user, const std::string& password, const std::string& resource) {
  if (!connected_ || OpenStream().empty()) return false;
  if (!Send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
            XmppBase64(std::string(1, '\0') + user + std::string(1, '\0') + password) + "</auth>") ||
      Until("/>").find("<success") == std::string::npos || OpenStream().empty()) {
    return false;
  }
  return Send("<iq type='set' id='bind-1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" + resource +
              "</resource></bind></iq>") &&
         Until("</iq>").find("</jid>") != std::string::npos;
}

std::string XmppElementIn(const std::string& text, const std::string& name) {
  const std::size_t start = text.find("<" + name + " ");
  if (start == std::string::npos) return "";
  const std::size_t selfClosed = text.find("/>", start);
  const std::size_t open = text.find('>', start);
  if (selfClosed != std::string::npos && selfClosed + 1 == open) return text.substr(start, open + 1 - start);
  const std::size_t end = text.find("</" + name + ">", start);
  return end == std::string::npos ? "" : text.substr(start, end + name.size() + 3 - start);
}

std::string XmppBase64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned word = 0;
    for (std::size_t k = 0; k < 3; ++k) word = word << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(word >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace qel::test
