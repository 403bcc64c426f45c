// Start and stop of the RTP module (its log categories after its
// dependencies) and of the media tools that the payload codecs, the FEC code
// and the header-extension parser log under.
#pragma once

#include "Types/QelTypes.h"

// Use-counted; the first start registers "QelRtp", "QelRtcp",
// "QelRtcpFeedback" and "QelRtpNack".
QelBool QelRtpInitialize(void);
void QelRtpUninitialize(void);
// The module's own step: registers the four categories in order.
QelBool QelRtpInitializeCategories(void);
// "QelRtp" and "QelRtcp" as registered by the running module; -1 while it is
// stopped, which the log ignores.
QelInt QelRtpGetLogCategory(void);
QelInt QelRtcpGetLogCategory(void);

// Use-counted; the first start registers "QelMediaPayload", "QelRedRtp" and
// "QelFec" and chooses the FEC exclusive-or kernel.
QelBool QelMediaToolsInitialize(void);
void QelMediaToolsUninitialize(void);
