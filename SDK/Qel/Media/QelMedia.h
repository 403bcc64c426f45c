// The media records of a media description: codecs, transport components,
// SRTP master keys and RTP header extensions.
#pragma once

#include "Media/QelMasterKey.h"
#include "Media/QelMediaCodec.h"
#include "Media/QelMediaComponent.h"
#include "Media/QelMediaExtensionHeader.h"
