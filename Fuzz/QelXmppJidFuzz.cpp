// Addresses, xmpp URIs and date-times arrive from peers in every stanza. The
// first byte picks the reader; the rest is its text. Oracles: a prepared
// ASCII address prepares to itself again; the split parts join to the
// prepared address; splitting agrees with preparing; an in-place failure leaves the text
// as it was; a parsed URI has the xmpp scheme and a port within range; a
// parsed date-time written out and read again gives the same whole second.
#include "Os/QelOs.h"
#include "QelFuzzHeap.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppUri.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string JidFuzzText(const QelString* s) { return std::string(QelStringCStr(s), QelStringLength(s)); }

void JidFuzzJid(const std::string& text) {
  QelString address, bare, node, domain, resource;
  QelStringConstructCStrLen(&address, text.data(), text.size(), QelFuzzHeap());
  for (QelString* s : {&bare, &node, &domain, &resource}) QelStringConstructDefault(s, QelFuzzHeap());
  const bool split = QelXmppJidSplit(&address, &bare, &node, &domain, &resource);
  const bool prepared = QelXmppJidPrepare(&address);
  Check(split == prepared);
  if (!prepared) {
    Check(JidFuzzText(&address) == text);
  } else {
    std::string joined = JidFuzzText(&bare);
    if (!QelStringIsEmpty(&resource)) joined += "/" + JidFuzzText(&resource);
    Check(joined == JidFuzzText(&address));
    // Plain ASCII comes out of preparation unchanged the second time.
    const std::string once = JidFuzzText(&address);
    bool ascii = true;
    for (char c : once) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      Check(QelXmppJidPrepare(&address));
      Check(JidFuzzText(&address) == once);
    }
    QelXmppJidIsValid(&address);
  }
  for (QelString* s : {&address, &bare, &node, &domain, &resource}) QelStringDestruct(s);
}

void JidFuzzUri(const std::string& text) {
  QelXmppUri uri;
  if (QelXmppUriConstructFromText(&uri, text.c_str(), QelFuzzHeap()) == nullptr) return;
  Check(QelStringEqualCStr(&uri.uri.scheme, "xmpp"));
  Check(uri.port >= 0 && uri.port <= 65535);
  QelXmppUri copy;
  Check(QelXmppUriConstructCopy(&copy, &uri) != nullptr);
  Check(QelStringEqual(&copy.resource, &uri.resource) && copy.port == uri.port);
  QelXmppUriDestruct(&copy);
  QelXmppUriDestruct(&uri);
}

void JidFuzzDateTime(const std::string& text) {
  QelTime time = 0;
  if (QelXmppDateTimeParse(&time, text.c_str()) == nullptr) return;
  char buffer[40];
  QelXmppDateTimeFormat(time, buffer, sizeof buffer);
  QelTime back = 0;
  const QelTime second = 1000000000;
  const QelTime whole = time - ((time % second) + second) % second;
  // Times that a zone moved before 1970 are written but not read back.
  if (whole >= 0) {
    Check(QelXmppDateTimeParse(&back, buffer) != nullptr);
    Check(back == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmppJidInitialize();
  Check(started);
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: JidFuzzJid(text); break;
    case 1: JidFuzzUri(text); break;
    default: JidFuzzDateTime(text); break;
  }
  return 0;
}
