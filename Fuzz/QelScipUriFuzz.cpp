// SCIP URIs arrive from peers (packet source and destination URIs) and from
// the embedding code. Any text must parse or be refused; a parsed URI whose
// parts need no escaping must come back with the same parts from the text
// that its parts build.
#include "QelFuzzHeap.h"
#include "ScipSignaling/QelScipUri.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Plain(const QelString* text, const char* extra) {
  for (QelSizeT i = 0; i < text->length; ++i) {
    const char c = QelStringCStr(text)[i];
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == '_' || (c != '\0' && std::strchr(extra, c) != nullptr);
    if (!allowed) return false;
  }
  return true;
}

void CheckRebuilt(const QelScipUri* uri) {
  // A host holding "@" reads back as a user when the user is empty.
  if (!Plain(&uri->user, ":") || !Plain(&uri->host, "") || !Plain(&uri->transport, "") || uri->host.length == 0) return;
  QelScipUri rebuilt;
  Check(QelScipUriConstruct(&rebuilt, QelStringCStr(&uri->user), QelStringCStr(&uri->host), uri->port,
                            QelStringCStr(&uri->transport), QelFuzzHeap()) != nullptr);
  QelScipUri again;
  Check(QelScipUriConstructFromUri(&again, &rebuilt.uri, QelFuzzHeap()) != nullptr);
  Check(QelStringEqual(&again.user, &uri->user) && QelStringEqual(&again.host, &uri->host) && again.port == uri->port &&
        QelStringEqual(&again.transport, &uri->transport));
  QelScipUriDestruct(&again);
  QelScipUriDestruct(&rebuilt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QelUri generic;
  if (QelUriConstructCStr(&generic, text.c_str(), QelFuzzHeap()) == nullptr) return 0;
  QelScipUri uri;
  if (QelScipUriConstructFromUri(&uri, &generic, QelFuzzHeap()) != nullptr) {
    Check(std::strcmp(QelStringCStr(&generic.scheme), "scip") == 0);
    CheckRebuilt(&uri);
    QelScipUri copy;
    Check(QelScipUriConstructCopy(&copy, &uri) != nullptr);
    Check(QelStringEqual(&copy.host, &uri.host) && copy.port == uri.port);
    QelScipUriDestruct(&copy);
    QelScipUriDestruct(&uri);
  }
  QelUriDestruct(&generic);
  return 0;
}
