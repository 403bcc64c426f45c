// The manager's one call into an encoder plug-in: installing its settings and
// the pacing callback through which the encoder reports what it can sustain.
#pragma once

#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"

// Forwards to the instance's encoder table (its resource-manager slot).
void QelResourceManagerSetEncoderPacing(QelCodecPlugInInstance* instance, const void* settings,
                                        QelEncoderPlugInResourceManagerCallback callback, void* resourceManager,
                                        QelUint value1, QelUint value2);
