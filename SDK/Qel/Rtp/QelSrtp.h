// SRTP and SRTCP protection for RTP sessions through libsrtp, with the
// system's own AES counter mode and HMAC-SHA1 in place of the library's.
#pragma once

#include "Rtp/QelSrtpAesIcm.h"
#include "Rtp/QelSrtpCryptoDescriptions.h"
#include "Rtp/QelSrtpErrors.h"
#include "Rtp/QelSrtpHmacSha1.h"
#include "Rtp/QelSrtpInterfaces.h"
#include "Rtp/QelSrtpModule.h"
#include "Rtp/QelSrtpPlugIn.h"
#include "Rtp/QelSrtpPolicy.h"
#include "Rtp/QelSrtpSession.h"
#include "Rtp/QelSrtpStats.h"
