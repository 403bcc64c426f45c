// What the connection's sources share: the product's five RTP header
// extensions as the connection knows them (the URI each is negotiated under,
// its slot among the connection's extension ids, the handler that turns a
// received element into a media payload entry), and the look-up of a
// description's components.
#pragma once

#include "MediaConnection/QelMediaConnection.h"

namespace qel::mediaconnection {

struct ProductExtension {
  const char* (*uri)(void);
  QelMediaConnectionExtension position;
  QelRtpExtensionHeaderHandlerCallback handler;
};

// The extension negotiated under this URI (ASCII case folded), or null.
const ProductExtension* FindProductExtension(const QelString* uri);

inline bool IsExtensionId(QelUint id) { return id >= 1 && id <= QEL_RTP_EXTENSION_HEADER_SLOTS; }

// The description's first component of the kind, or null.
inline const QelMediaComponent* FindComponent(const QelMediaDescription* description, QelMediaComponentKind kind) {
  for (const QelMediaComponent* c = description->components.begin; c != description->components.end; ++c) {
    if (c->kind == kind) return c;
  }
  return nullptr;
}

}  // namespace qel::mediaconnection
