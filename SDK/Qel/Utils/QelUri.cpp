#include "Utils/QelUri.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"
#include "Utils/Private/QelUriParts.h"

#include <algorithm>

template <>
struct qel::ElementTraits<QelUri> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelUri* destination, const QelUri* source) {
    return QelUriConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelUri* destination, const QelUri* source) { return QelUriAssign(destination, source) != nullptr; }
  static void Destruct(QelUri* uri) { QelUriDestruct(uri); }
  static bool Equal(const QelUri* a, const QelUri* b) { return QelUriEqual(a, b); }
  static bool Less(const QelUri* a, const QelUri* b) { return QelUriLess(a, b); }
};

QEL_VECTOR_DEFINE(QelUri)
QEL_VECTOR_DEFINE_EQUAL(QelUri)
QEL_VECTOR_DEFINE_LESS(QelUri)

namespace {

using Pairs = QelVector_QelPair_QelString__QelString;

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Byte order with ASCII case folded, then length; the order that scheme and
// host sort by, so that it agrees with their case-blind equality.
int CompareFolded(const QelString* a, const QelString* b) {
  const char* x = QelStringCStr(a);
  const char* y = QelStringCStr(b);
  const QelSizeT common = std::min(a->length, b->length);
  for (QelSizeT i = 0; i < common; ++i) {
    if (Folded(x[i]) != Folded(y[i])) return Folded(x[i]) < Folded(y[i]) ? -1 : 1;
  }
  return a->length == b->length ? 0 : (a->length < b->length ? -1 : 1);
}

QelUri* ConstructEmpty(QelUri* uri, QelAllocator* allocator) {
  QelStringConstructDefault(&uri->scheme, allocator);
  QelStringConstructDefault(&uri->user, allocator);
  QelStringConstructDefault(&uri->host, allocator);
  uri->port = 0;
  QelStringConstructDefault(&uri->hostPort, allocator);
  uri->hostPortValid = 0;
  QelVector_QelUriPathSegmentConstructDefault(&uri->pathSegments, allocator);
  QelVector_QelPair_QelString__QelStringConstructDefault(&uri->parameters, allocator);
  QelVector_QelPair_QelString__QelStringConstructDefault(&uri->queryParameters, allocator);
  QelStringConstructDefault(&uri->fragment, allocator);
  QelStringConstructDefault(&uri->text, allocator);
  uri->allocator = allocator;
  return uri;
}

// Copies every field of source into an empty URI.
bool CopyFields(QelUri* uri, const QelUri* source) {
  uri->port = source->port;
  uri->hostPortValid = source->hostPortValid;
  return QelStringAssign(&uri->scheme, &source->scheme) != nullptr &&
         QelStringAssign(&uri->user, &source->user) != nullptr &&
         QelStringAssign(&uri->host, &source->host) != nullptr &&
         (source->hostPortValid == 0 || QelStringAssign(&uri->hostPort, &source->hostPort) != nullptr) &&
         QelVector_QelUriPathSegmentAssign(&uri->pathSegments, &source->pathSegments) != nullptr &&
         QelVector_QelPair_QelString__QelStringAssign(&uri->parameters, &source->parameters) != nullptr &&
         QelVector_QelPair_QelString__QelStringAssign(&uri->queryParameters, &source->queryParameters) != nullptr &&
         QelStringAssign(&uri->fragment, &source->fragment) != nullptr &&
         QelStringAssign(&uri->text, &source->text) != nullptr;
}

// Formats the stored text anew; false, with the old text kept, when memory
// runs out.
bool RebuildText(QelUri* uri) {
  QelString text;
  QelStringConstructDefault(&text, uri->allocator);
  const bool formatted = QelUriFormat_(uri, &text, false);
  if (formatted) QelStringSwap(&uri->text, &text);
  QelStringDestruct(&text);
  return formatted;
}

// Adds with `add`, then rebuilds the text; `undo` takes the addition back
// when the text cannot be rebuilt.
template <class Add, class Undo>
bool AddAndRebuild(QelUri* uri, Add add, Undo undo) {
  if (!add()) return false;
  if (RebuildText(uri)) return true;
  undo();
  return false;
}

bool AddPair(QelUri* uri, Pairs* list, const char* name, const char* value) {
  return AddAndRebuild(
      uri, [&] { return qel::uri::AppendPair(list, name, value); },
      [&] { QelVector_QelPair_QelString__QelStringPopBack(list); });
}

const char* CStrOrNull(const QelString* string) { return string != nullptr ? QelStringCStr(string) : nullptr; }

const QelString* FindValue(const Pairs* list, const char* name) {
  const QelPair_QelString__QelString* pair = qel::uri::FindPair(list, name);
  return pair != nullptr ? &pair->second : nullptr;
}

const QelUriPathSegment* SegmentAt(const QelUri* uri, QelSizeT index) {
  return index < QelUriGetPathSegmentCount(uri) ? uri->pathSegments.begin + index : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

QelUri* qel::uri::ConstructFromParts(QelUri* uri, const Parts& parts, QelAllocator* allocator) {
  ConstructEmpty(uri, allocator);
  uri->port = parts.port;
  const bool built = AppendDecoded(&uri->scheme, parts.scheme) && AppendDecoded(&uri->user, parts.user) &&
                     AppendDecoded(&uri->host, parts.host) && AppendPath(&uri->pathSegments, parts.path) &&
                     AppendParameters(&uri->parameters, parts.parameters) &&
                     AppendParameters(&uri->queryParameters, parts.query) &&
                     AppendDecoded(&uri->fragment, parts.fragment) && QelUriFormat_(uri, &uri->text, false);
  if (built) return uri;
  QelUriDestruct(uri);
  return nullptr;
}

QelUri* QelUriConstructDefault(QelUri* uri, QelAllocator* allocator) { return ConstructEmpty(uri, allocator); }

QelUri* QelUriConstruct(QelUri* uri, const char* scheme, const char* user, const char* host, QelUint port,
                        const char* parameters, const char* path, const char* query, const char* fragment,
                        QelAllocator* allocator) {
  auto view = [](const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); };
  const qel::uri::Parts parts{view(scheme),     view(user), view(host),  port,
                              view(parameters), view(path), view(query), view(fragment)};
  return qel::uri::ConstructFromParts(uri, parts, allocator);
}

QelUri* QelUriConstructCopy(QelUri* uri, const QelUri* source) {
  ConstructEmpty(uri, source->allocator);
  if (CopyFields(uri, source)) return uri;
  QelUriDestruct(uri);
  return nullptr;
}

void QelUriDestruct(QelUri* uri) {
  QelStringDestruct(&uri->text);
  QelStringDestruct(&uri->fragment);
  QelVector_QelPair_QelString__QelStringDestruct(&uri->queryParameters);
  QelVector_QelPair_QelString__QelStringDestruct(&uri->parameters);
  QelVector_QelUriPathSegmentDestruct(&uri->pathSegments);
  QelStringDestruct(&uri->hostPort);
  QelStringDestruct(&uri->host);
  QelStringDestruct(&uri->user);
  QelStringDestruct(&uri->scheme);
}

QelUri* QelUriAssign(QelUri* uri, const QelUri* source) {
  if (uri == source) return uri;
  // Built aside first, so that a failure leaves the URI as it was.
  QelUri copy;
  ConstructEmpty(&copy, uri->allocator);
  if (!CopyFields(&copy, source)) {
    QelUriDestruct(&copy);
    return nullptr;
  }
  QelUriDestruct(uri);
  *uri = copy;
  return uri;
}

// ------------------------------------------------------ comparison and hashing

QelBool QelUriEqual(const QelUri* uri, const QelUri* other) {
  return CompareFolded(&uri->scheme, &other->scheme) == 0 && QelStringEqual(&uri->user, &other->user) &&
         CompareFolded(&uri->host, &other->host) == 0 && uri->port == other->port &&
         QelVector_QelPair_QelString__QelStringEqual(&uri->queryParameters, &other->queryParameters) &&
         QelVector_QelPair_QelString__QelStringEqual(&uri->parameters, &other->parameters) &&
         QelVector_QelUriPathSegmentEqual(&uri->pathSegments, &other->pathSegments) &&
         QelStringEqual(&uri->fragment, &other->fragment);
}

QelBool QelUriLess(const QelUri* uri, const QelUri* other) {
  if (int order = CompareFolded(&uri->scheme, &other->scheme)) return order < 0;
  if (int order = QelStringCompare(&uri->user, &other->user)) return order < 0;
  if (int order = CompareFolded(&uri->host, &other->host)) return order < 0;
  if (uri->port != other->port) return uri->port < other->port;
  const Pairs* lists[][2] = {{&uri->queryParameters, &other->queryParameters}, {&uri->parameters, &other->parameters}};
  for (const auto& [mine, theirs] : lists) {
    if (QelVector_QelPair_QelString__QelStringLess(mine, theirs)) return true;
    if (QelVector_QelPair_QelString__QelStringLess(theirs, mine)) return false;
  }
  if (QelVector_QelUriPathSegmentLess(&uri->pathSegments, &other->pathSegments)) return true;
  if (QelVector_QelUriPathSegmentLess(&other->pathSegments, &uri->pathSegments)) return false;
  return QelStringCompare(&uri->fragment, &other->fragment) < 0;
}

QelUint QelUriHash(const QelUri* uri) {
  // h = h * 33 + c over the text's signed bytes, as the string hash, with
  // case folded: URIs that differ only in the case of scheme or host are equal.
  const char* text = QelStringCStr(&uri->text);
  QelUint hash = 0;
  for (QelSizeT i = 0; i < uri->text.length; ++i) {
    hash = hash * 33 + static_cast<QelUint>(static_cast<signed char>(Folded(text[i])));
  }
  return hash;
}

// ---------------------------------------------------------------------- access

const QelString* QelUriGetString(const QelUri* uri) { return &uri->text; }

const char* QelUriGetCStr(const QelUri* uri) { return QelStringCStr(&uri->text); }

const char* QelUriGetParameterCStr(const QelUri* uri, const char* name) {
  return CStrOrNull(QelUriFindParameter(uri, name));
}

const QelString* QelUriFindParameter(const QelUri* uri, const char* name) { return FindValue(&uri->parameters, name); }

QelSizeT QelUriGetPathSegmentCount(const QelUri* uri) { return QelVector_QelUriPathSegmentSize(&uri->pathSegments); }

const char* QelUriGetPathSegmentCStr(const QelUri* uri, QelSizeT index) {
  return CStrOrNull(QelUriGetPathSegment(uri, index));
}

const QelString* QelUriGetPathSegment(const QelUri* uri, QelSizeT index) {
  const QelUriPathSegment* segment = SegmentAt(uri, index);
  return segment != nullptr ? &segment->name : nullptr;
}

const char* QelUriGetPathSegmentParameterCStr(const QelUri* uri, QelSizeT index, const char* name) {
  return CStrOrNull(QelUriFindPathSegmentParameter(uri, index, name));
}

const QelString* QelUriFindPathSegmentParameter(const QelUri* uri, QelSizeT index, const char* name) {
  const QelUriPathSegment* segment = SegmentAt(uri, index);
  return segment != nullptr ? QelUriPathSegmentFindParameter(segment, name) : nullptr;
}

QelSizeT QelUriGetQueryParameterCount(const QelUri* uri) {
  return QelVector_QelPair_QelString__QelStringSize(&uri->queryParameters);
}

const QelPair_QelString__QelString* QelUriGetQueryParameter(const QelUri* uri, QelSizeT index) {
  return uri->queryParameters.begin + index;
}

const char* QelUriGetQueryParameterNameCStr(const QelUri* uri, QelSizeT index) {
  return QelStringCStr(&QelUriGetQueryParameter(uri, index)->first);
}

const char* QelUriGetQueryParameterCStr(const QelUri* uri, const char* name) {
  return CStrOrNull(QelUriFindQueryParameter(uri, name));
}

const QelString* QelUriFindQueryParameter(const QelUri* uri, const char* name) {
  return FindValue(&uri->queryParameters, name);
}

// ---------------------------------------------------------------------- adding

QelBool QelUriAddParameter(QelUri* uri, const char* name, const char* value) {
  return AddPair(uri, &uri->parameters, name, value);
}

QelBool QelUriAddQueryParameter(QelUri* uri, const char* name, const char* value) {
  return AddPair(uri, &uri->queryParameters, name, value);
}

QelSizeT QelUriAppendPathSegment(QelUri* uri, const char* segment) {
  const bool added = AddAndRebuild(
      uri, [&] { return qel::uri::AppendSegment(&uri->pathSegments, segment); },
      [&] { QelVector_QelUriPathSegmentPopBack(&uri->pathSegments); });
  return added ? QelUriGetPathSegmentCount(uri) : 0;
}

QelBool QelUriAddPathSegmentParameter(QelUri* uri, QelSizeT index, const char* name, const char* value) {
  if (index >= QelUriGetPathSegmentCount(uri)) return false;
  Pairs* list = &uri->pathSegments.begin[index].parameters;
  return AddPair(uri, list, name, value);
}
