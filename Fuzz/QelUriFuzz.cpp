// Every page request and many server addresses arrive as URI texts. Any text
// must parse, its stored text must be its raw form, every query parameter must
// be found by its name, and a URI with a scheme and a host must come back
// equal from its encoded form (unless a parameter is all empty: "?=" cannot
// be written back).
#include "QelFuzzHeap.h"
#include "Utils/QelUri.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool HasEmptyPair(const QelVector_QelPair_QelString__QelString* list) {
  for (const auto* pair = list->begin; pair != list->end; ++pair) {
    if (pair->first.length == 0 && pair->second.length == 0) return true;
  }
  return false;
}

bool WritableBack(const QelUri* uri) {
  if (uri->scheme.length == 0 || uri->host.length == 0) return false;
  if (HasEmptyPair(&uri->parameters) || HasEmptyPair(&uri->queryParameters)) return false;
  for (const QelUriPathSegment* s = uri->pathSegments.begin; s != uri->pathSegments.end; ++s) {
    if (HasEmptyPair(&s->parameters)) return false;
  }
  return true;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  QelAllocator* heap = QelFuzzHeap();
  QelUri uri;
  Check(QelUriConstructCStr(&uri, text.c_str(), heap) != nullptr);

  QelString out;
  QelStringConstructDefault(&out, heap);
  Check(QelUriFormat_(&uri, &out, false) && QelStringEqual(&out, QelUriGetString(&uri)));

  for (QelSizeT i = 0; i < QelUriGetQueryParameterCount(&uri); ++i) {
    const QelString* name = &QelUriGetQueryParameter(&uri, i)->first;
    if (std::memchr(QelStringCStr(name), '\0', name->length) != nullptr) continue;
    const QelString* found = QelUriFindQueryParameter(&uri, QelStringCStr(name));
    Check(found != nullptr && found <= &QelUriGetQueryParameter(&uri, i)->second);
  }

  if (WritableBack(&uri)) {
    Check(QelUriFormat_(&uri, &out, true));
    QelUri again;
    Check(QelUriConstructCStr(&again, QelStringCStr(&out), heap) != nullptr);
    Check(QelUriEqual(&uri, &again) && !QelUriLess(&uri, &again) && !QelUriLess(&again, &uri));
    Check(QelUriHash(&uri) == QelUriHash(&again));
    QelString encodedAgain;
    QelStringConstructDefault(&encodedAgain, heap);
    Check(QelUriFormat_(&again, &encodedAgain, true) && QelStringEqual(&encodedAgain, &out));
    QelStringDestruct(&encodedAgain);
    QelUriDestruct(&again);
  }

  QelUri copy;
  Check(QelUriConstructCopy(&copy, &uri) != nullptr && QelUriEqual(&copy, &uri));
  QelUriDestruct(&copy);
  QelStringDestruct(&out);
  QelUriDestruct(&uri);
  return 0;
}
