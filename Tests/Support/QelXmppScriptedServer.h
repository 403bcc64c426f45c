// A scripted XMPP server for the tests of the client's stream: it listens on
// a loopback port, accepts one connection and writes what the test tells it,
// so that the test can answer, forge, split or break the server's side at
// will.
#pragma once

#include "Types/QelTypes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qel::test {

// One accepted TCP connection that the test writes the server's side of.
class XmppScriptedServer {
 public:
  XmppScriptedServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~XmppScriptedServer() {
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  XmppScriptedServer(const XmppScriptedServer&) = delete;
  XmppScriptedServer& operator=(const XmppScriptedServer&) = delete;

  QelUint16 port() const { return port_; }
  bool Accept() {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 10000) != 1) return false;
    client_ = accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  // Ends the connection as a server that goes away does.
  void Close() {
    if (client_ >= 0) close(client_);
    client_ = -1;
  }
  bool Write(const std::string& text) { return write(client_, text.data(), text.size()) == ssize_t(text.size()); }
  // Reads until the text received so far holds `marker`; returns all of it.
  std::string ReadUntil(const std::string& marker) {
    while (received_.find(marker, consumed_) == std::string::npos) {
      pollfd waiting{client_, POLLIN, 0};
      char buffer[4096];
      if (poll(&waiting, 1, 10000) != 1) break;
      const ssize_t got = read(client_, buffer, sizeof buffer);
      if (got <= 0) break;
      received_.append(buffer, size_t(got));
    }
    return received_;
  }
  // The server's side of a guest log-in on example.org: stream, ANONYMOUS,
  // restart and the binding of `jid`. False when the client strays.
  bool AnswerGuestLogIn(const std::string& jid) {
    const std::string header =
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s1' "
        "from='example.org' version='1.0'>";
    if (!Accept() || Next(">").empty() ||
        !Write(header + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                        "<mechanism>ANONYMOUS</mechanism></mechanisms></stream:features>") ||
        Next("</auth>").empty() || !Write("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>") ||
        Next("version=\"1.0\">").empty() ||
        !Write(header + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>")) {
      return false;
    }
    const std::string bind = Next("</iq>");
    return !bind.empty() &&
           Write("<iq type='result' id='" + IdIn(bind) + "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>" +
                 jid + "</jid></bind></iq>");
  }
  // The id of the first stanza in `text`.
  static std::string IdIn(const std::string& text) {
    const size_t at = text.find("id=\"");
    return at == std::string::npos ? "" : text.substr(at + 4, text.find('"', at + 4) - at - 4);
  }
  // Reads up to the next `marker` after what Next returned before; returns
  // the text up to and with it, or "" when it does not come.
  std::string Next(const std::string& marker) {
    ReadUntil(marker);
    const size_t at = received_.find(marker, consumed_);
    if (at == std::string::npos) return "";
    const std::string piece = received_.substr(consumed_, at + marker.size() - consumed_);
    consumed_ = at + marker.size();
    return piece;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  QelUint16 port_ = 0;
  std::string received_;
  size_t consumed_ = 0;
};

}  // namespace qel::test
