// The media records of a media description: SRTP master keys and RTP
// header extensions.
#pragma once

#include "Media/QelMasterKey.h"
#include "Media/QelMediaExtensionHeader.h"
