// The client API's value records: media format codes, audio formats, the
// camera pan-tilt-zoom state, codec preferences, chat messages, contacts and
// directory search contacts, room information and room properties, log
// records and logger categories, video capabilities, the statistics tree and
// the JSON forms the page sees them in.
#pragma once

#include "Api/Records/QelAudioFormat.h"
#include "Api/Records/ZoketCameraPtzState.h"
#include "Api/Records/ZoketChatMessage.h"
#include "Api/Records/ZoketCodecPreference.h"
#include "Api/Records/ZoketContact.h"
#include "Api/Records/ZoketLogRecord.h"
#include "Api/Records/ZoketMediaFormat.h"
#include "Api/Records/ZoketRoomInfo.h"
#include "Api/Records/ZoketRoomProperties.h"
#include "Api/Records/ZoketStats.h"
#include "Api/Records/ZoketStatsJson.h"
#include "Api/Records/ZoketUserSearchContact.h"
#include "Api/Records/ZoketVideoCapability.h"
