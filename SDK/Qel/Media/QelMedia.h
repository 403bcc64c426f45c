// Media descriptions and their records: codecs, payload formats, transport
// components, SRTP master keys and RTP header extensions.
#pragma once

#include "Media/QelMasterKey.h"
#include "Media/QelMediaCodec.h"
#include "Media/QelMediaComponent.h"
#include "Media/QelMediaDescription.h"
#include "Media/QelMediaExtensionHeader.h"
