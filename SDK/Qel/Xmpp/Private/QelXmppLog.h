// The XMPP client logs to the transaction stack's "QelSignaling" category,
// found when the XMPP module starts.
#pragma once

#include "Types/QelTypes.h"

namespace qel::xmpp {

QelInt SignalingCategory();

}  // namespace qel::xmpp
