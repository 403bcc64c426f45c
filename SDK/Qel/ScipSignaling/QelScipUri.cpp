#include "ScipSignaling/QelScipUri.h"

#include "Net/QelTransportManager.h"
#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"

#include <cstdlib>
#include <cstring>

namespace {

using qel::scip::SignalingCategory;

constexpr char kScheme[] = "scip";

bool ConstructFields(QelScipUri* uri, QelAllocator* allocator) {
  uri->allocator = allocator;
  uri->port = 0;
  if (QelStringConstructDefault(&uri->user, allocator) == nullptr) return false;
  if (QelStringConstructDefault(&uri->host, allocator) == nullptr) {
    QelStringDestruct(&uri->user);
    return false;
  }
  if (QelStringConstructDefault(&uri->transport, allocator) == nullptr) {
    QelStringDestruct(&uri->host);
    QelStringDestruct(&uri->user);
    return false;
  }
  return true;
}

void DestructFields(QelScipUri* uri) {
  QelStringDestruct(&uri->transport);
  QelStringDestruct(&uri->host);
  QelStringDestruct(&uri->user);
}

// "scip:" [user "@"] host [":" port] [";transport=" transport]
bool BuildText(const QelScipUri* uri, QelString* text) {
  if (QelStringAppendCStr(text, "scip:") == nullptr) return false;
  if (uri->user.length != 0 &&
      (QelStringAppend(text, &uri->user) == nullptr || QelStringAppendChar(text, '@') == nullptr))
    return false;
  if (QelStringAppend(text, &uri->host) == nullptr) return false;
  if (uri->port != 0 && QelStringAppendPrintf(text, ":%u", uri->port) == nullptr) return false;
  if (uri->transport.length != 0 &&
      (QelStringAppendCStr(text, ";transport=") == nullptr || QelStringAppend(text, &uri->transport) == nullptr))
    return false;
  return true;
}

bool ConstructGenericUri(QelScipUri* uri) {
  QelString text;
  if (QelStringConstructDefault(&text, uri->allocator) == nullptr) return false;
  const bool built = BuildText(uri, &text) && QelUriConstructCStr(&uri->uri, QelStringCStr(&text), uri->allocator);
  QelStringDestruct(&text);
  return built;
}

// Splits the first path segment into user, host and port, and reads the
// segment's transport parameter.
bool ParseFields(QelScipUri* uri) {
  if (std::strcmp(QelStringCStr(&uri->uri.scheme), kScheme) != 0) return false;
  if (QelUriGetPathSegmentCount(&uri->uri) == 0) return false;
  const char* rest = QelUriGetPathSegmentCStr(&uri->uri, 0);
  if (rest == nullptr) return false;
  if (const char* at = std::strchr(rest, '@'); at != nullptr) {
    if (QelStringAssignRange(&uri->user, rest, at) == nullptr) return false;
    rest = at + 1;
  }
  if (const char* colon = std::strchr(rest, ':'); colon != nullptr) {
    if (QelStringAssignRange(&uri->host, rest, colon) == nullptr) return false;
    uri->port = static_cast<QelUint>(std::strtoul(colon + 1, nullptr, 10));
  } else if (QelStringAssignCStr(&uri->host, rest) == nullptr) {
    return false;
  }
  const char* transport = QelUriGetPathSegmentParameterCStr(&uri->uri, 0, "transport");
  return transport == nullptr || QelStringAssignCStr(&uri->transport, transport) != nullptr;
}

}  // namespace

QelScipUri* QelScipUriConstruct(QelScipUri* uri, const char* user, const char* host, QelUint port,
                                const char* transport, QelAllocator* allocator) {
  if (!ConstructFields(uri, allocator)) return nullptr;
  uri->port = port;
  const bool stored = QelStringAssignCStr(&uri->user, user != nullptr ? user : "") != nullptr &&
                      QelStringAssignCStr(&uri->host, host != nullptr ? host : "") != nullptr &&
                      QelStringAssignCStr(&uri->transport, transport != nullptr ? transport : "") != nullptr;
  if (!stored || !ConstructGenericUri(uri)) {
    DestructFields(uri);
    return nullptr;
  }
  return uri;
}

QelScipUri* QelScipUriConstructFromUri(QelScipUri* uri, const QelUri* source, QelAllocator* allocator) {
  if (!ConstructFields(uri, allocator)) return nullptr;
  if (QelUriConstructCopy(&uri->uri, source) == nullptr) {
    DestructFields(uri);
    return nullptr;
  }
  if (!ParseFields(uri)) {
    QelScipUriDestruct(uri);
    return nullptr;
  }
  return uri;
}

QelScipUri* QelScipUriConstructCopy(QelScipUri* uri, const QelScipUri* source) {
  return QelScipUriConstruct(uri, QelStringCStr(&source->user), QelStringCStr(&source->host), source->port,
                             QelStringCStr(&source->transport), source->allocator);
}

QelScipUri* QelScipUriAssign(QelScipUri* uri, const QelScipUri* source) {
  if (uri == source) return uri;
  QelScipUri copy;
  if (QelScipUriConstruct(&copy, QelStringCStr(&source->user), QelStringCStr(&source->host), source->port,
                          QelStringCStr(&source->transport), uri->allocator) == nullptr)
    return nullptr;
  QelScipUriDestruct(uri);
  *uri = copy;  // the members hold no pointers into the record itself
  return uri;
}

void QelScipUriDestruct(QelScipUri* uri) {
  QelUriDestruct(&uri->uri);
  DestructFields(uri);
}

const char* QelScipUriGetHost(const QelScipUri* uri) { return QelStringCStr(&uri->host); }

QelTransportAddress* BuildAddressFromScipUri(QelTransportAddress* address, const QelScipUri* uri,
                                             QelTransport** transport, QelAllocator* allocator) {
  QelTransportManager* manager = QelTransportManagerGetDefault();
  QelTransport* plugIn =
      manager != nullptr ? QelTransportManagerGetTransport(manager, QelStringCStr(&uri->transport)) : nullptr;
  *transport = plugIn;
  if (plugIn == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Transport %s not registered.", QelStringCStr(&uri->transport));
    return nullptr;
  }
  QelString text;
  if (QelStringConstructFormat(&text, allocator, "%s:%u", QelStringCStr(&uri->host), uri->port) == nullptr)
    return nullptr;
  QelTransportAddress* built =
      QelTransportAddressConstructFromString(address, plugIn, QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  return built;
}

QelTransportAddress* BuildAddressFromUri(QelTransportAddress* address, const QelUri* uri, QelTransport** transport,
                                         QelAllocator* allocator) {
  QelScipUri scipUri;
  *transport = nullptr;
  if (QelScipUriConstructFromUri(&scipUri, uri, allocator) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Not a valid SCIP URI.");
    return nullptr;
  }
  QelTransportAddress* built = BuildAddressFromScipUri(address, &scipUri, transport, allocator);
  QelScipUriDestruct(&scipUri);
  return built;
}
