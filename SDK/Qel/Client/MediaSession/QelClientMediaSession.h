// The media half of a room or call: its media connections, the senders of
// its local sources and the receivers of its remote sources, found by source
// id and by SSRC, the listeners that hear about codecs, bandwidth and show
// requests, and the records of its start-up and bandwidth reallocations.
#pragma once

#include "MediaSession/QelBandwidthReallocationSnapshot.h"
#include "MediaSession/QelClientMediaSessionBandwidth.h"
#include "MediaSession/QelClientMediaSessionCore.h"
#include "MediaSession/QelClientMediaSessionListeners.h"
#include "MediaSession/QelClientMediaSessionReception.h"
#include "MediaSession/QelClientMediaSessionSendPath.h"
#include "MediaSession/QelClientMediaSessionShow.h"
#include "MediaSession/QelClientMediaSessionSourceMaps.h"
#include "MediaSession/QelClientMediaSessionSources.h"
#include "MediaSession/QelClientMediaSessionStartupState.h"
#include "MediaSession/QelClientMediaSessionUnknownSources.h"
#include "MediaSession/QelClientModule.h"
#include "MediaSession/QelClientReceiver.h"
#include "MediaSession/QelClientSender.h"
#include "MediaSession/QelCodecRegistry.h"
#include "MediaSession/QelMediaConnectionEntry.h"
#include "MediaSession/QelMediaConnectionPrecedence.h"
