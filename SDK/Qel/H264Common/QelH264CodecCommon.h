// The H.264 codec common module: its use-counted start-up brings up the
// modules it needs (utilities, log, operating-system layer, video common),
// registers the log category "QelH264CodecCommon" (at every start: the log
// forgets categories when its last user stops) and fills the codec-common
// kernel table for this processor. The table stays filled after the last
// shut-down; a later start-up fills it again with the same values.
#pragma once

#include "Types/QelTypes.h"

QelBool QelH264CodecCommonInitialize(void);
void QelH264CodecCommonUninitialize(void);
// The module's own step of the start-up; cannot fail.
QelBool QelH264CodecCommonModuleInit(void);
// The category's index, -1 before the first start-up.
QelInt QelH264CodecCommonLogCategory(void);
