// The Speex mode of a sample rate, through the library's look-up rather than
// its mode data.
#pragma once

#include "Types/QelTypes.h"

#include <speex/speex.h>

// Null for any rate but 8000 (narrowband), 16000 (wideband) and 32000 (ultra-wideband).
inline const SpeexMode* QelSpeexModeForRate(QelUint rate) {
  const int id = rate == 8000    ? SPEEX_MODEID_NB
                 : rate == 16000 ? SPEEX_MODEID_WB
                 : rate == 32000 ? SPEEX_MODEID_UWB
                                 : -1;
  return id < 0 ? nullptr : (speex_lib_get_mode)(id);
}
