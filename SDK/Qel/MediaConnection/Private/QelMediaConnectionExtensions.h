// The product's five RTP header extensions as the media connection knows
// them: the URI each is negotiated under, its slot among the connection's
// extension ids, and the handler that turns a received element into a media
// payload entry.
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

}  // namespace qel::mediaconnection
