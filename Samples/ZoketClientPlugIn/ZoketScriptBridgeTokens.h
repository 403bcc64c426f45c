// The tokens through which event producers reach their bridge: each bridge
// registers a weak reference of itself under a token that is never reused,
// and that token is the user data of the objects the bridge hands out. A
// producer looks the token up under a small process-wide lock and locks the
// weak reference; the bridge's destruction erases its token, so a token
// outliving its bridge leads nowhere. Nothing a producer can read points into
// a bridge record.
#pragma once

#include "ZoketClientPlugIn/ZoketScriptBridge.h"

namespace qel::bridge {

// The bridge's token, or 0 when memory runs out.
QelUint64 RegisterToken(const QelWeakPtr_ZoketScriptBridgeImpl* self);
void ForgetToken(QelUint64 token);
// A strong handle of the token's bridge, or null when there is none any more.
ZoketScriptBridge* AcquireByToken(ZoketScriptBridge* bridge, QelUint64 token);

}  // namespace qel::bridge
