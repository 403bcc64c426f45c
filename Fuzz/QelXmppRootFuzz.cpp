// What a server sends on a client stream, read through the primed stream
// root as the client reads it: the first byte seeds the pieces the rest is
// cut into (1 to 64 bytes). Any input is read without a crash or a leak, and
// the elements handed over up to the first restart (after SASL success or
// TLS proceed, where a server waits for the client before it sends more)
// are the same whether the bytes come whole or in pieces.
#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelXml.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppRoot.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct RootFuzzReader {
  QelXsdParser parser;
  std::string priming;
  std::vector<std::string> seen;
  bool restart = false;
};

void RootFuzzOnElement(QelXsdParser* parser, const char* element, const char* ns, const char*, void*, QelBool* keep,
                       void* user) {
  auto* reader = static_cast<RootFuzzReader*>(user);
  reader->seen.push_back(std::string(ns) + "#" + element);
  *keep = false;
  const std::string name(element);
  if (name == "success" || name == "proceed") {
    reader->restart = true;
    QelXsdParserReset(parser);
  }
}

bool RootFuzzFeed(RootFuzzReader* reader, const char* bytes, std::size_t length) {
  QelXmlParserInput input;
  QelXmlParserInputConstructBuffer(&input, bytes, length, false);
  const bool ok = QelXsdParserParseStream(&reader->parser, &input);
  if (reader->restart) {
    reader->restart = false;
    QelXmlParserInputConstructBuffer(&input, reader->priming.data(), reader->priming.size(), false);
    return QelXsdParserParseStream(&reader->parser, &input) && ok;
  }
  return ok;
}

// The elements handed over while the bytes are read in the given pieces, up
// to the first failure.
std::vector<std::string> RootFuzzRead(const std::string& priming, const std::string& bytes,
                                      const std::vector<std::size_t>& cuts) {
  RootFuzzReader reader;
  reader.priming = priming;
  if (QelXsdParserConstruct(&reader.parser, &QelXsdRoot_QelXmppRoot_root, 0, QelFuzzCheckedHeap()) == nullptr) {
    std::abort();
  }
  QelXsdParserSetUserData(&reader.parser, &reader);
  const char* const elements[][2] = {
      {"features", "http://etherx.jabber.org/streams"},
      {"error", "http://etherx.jabber.org/streams"},
      {"proceed", "urn:ietf:params:xml:ns:xmpp-tls"},
      {"success", "urn:ietf:params:xml:ns:xmpp-sasl"},
      {"failure", "urn:ietf:params:xml:ns:xmpp-sasl"},
      {"challenge", "urn:ietf:params:xml:ns:xmpp-sasl"},
      {"message", "jabber:client"},
      {"presence", "jabber:client"},
      {"iq", "jabber:client"},
      {"open", "urn:ietf:params:xml:ns:xmpp-framing"},
      {"close", "urn:ietf:params:xml:ns:xmpp-framing"},
  };
  for (const auto& element : elements) {
    if (!QelXsdParserSetElementCallback(&reader.parser, element[0], element[1], RootFuzzOnElement)) std::abort();
  }
  bool ok = RootFuzzFeed(&reader, priming.data(), priming.size());
  std::size_t at = 0;
  for (std::size_t i = 0; ok && i <= cuts.size(); ++i) {
    const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
    ok = RootFuzzFeed(&reader, bytes.data() + at, end - at);
    at = end;
  }
  if (!ok) reader.seen.push_back("failed");
  QelXsdParserDestruct(&reader.parser);
  return reader.seen;
}

std::vector<std::string> RootFuzzUntilRestart(const std::vector<std::string>& seen) {
  std::vector<std::string> until;
  for (const std::string& element : seen) {
    until.push_back(element);
    if (element.ends_with("#success") || element.ends_with("#proceed")) break;
  }
  return until;
}

bool RootFuzzFailed(const std::vector<std::string>& seen) {
  for (const std::string& element : seen) {
    if (element == "failed") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string priming = [] {
    if (!QelMallocAllocatorInitialize() || !QelXmlInitialize()) std::abort();
    QelXmppRoot root;
    QelXmppRootConstruct(&root, QelFuzzCheckedHeap());
    QelString output;
    QelStringConstructDefault(&output, QelFuzzCheckedHeap());
    if (!QelXmppRootSerializeElement(&root, 0, &output)) std::abort();
    std::string text(QelStringCStr(&output), output.length);
    QelStringDestruct(&output);
    QelXmppRootDestruct(&root);
    return text.substr(0, text.rfind('<'));
  }();
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::mt19937 random(data[0]);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1 + random() % 64; at < bytes.size(); at += 1 + random() % 64) cuts.push_back(at);
  const std::vector<std::string> whole = RootFuzzRead(priming, bytes, {});
  // A failure ends the stream wherever the pieces fall, and bytes after a
  // restart belong to the next stream: up to either, the same elements arrive
  // in the same order.
  const std::vector<std::string> pieces = RootFuzzRead(priming, bytes, cuts);
  if (RootFuzzUntilRestart(whole) != RootFuzzUntilRestart(pieces) && !RootFuzzFailed(whole) &&
      !RootFuzzFailed(pieces)) {
    std::abort();
  }
  return 0;
}
