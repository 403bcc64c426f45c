// The manager's one call into an encoder plug-in: its resource-manager slot,
// through which the encoder gets its pacing set-up, new operating points and
// the settings a solve chose for it.
#pragma once

#include "Client/ResourceManager/QelPace.h"
#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"

// Forwards to the instance's encoder table (its resource-manager slot).
void QelResourceManagerSetEncoderPacing(QelCodecPlugInInstance* instance, const void* settings,
                                        QelEncoderPlugInResourceManagerCallback callback, void* resourceManager,
                                        QelUint value1, QelUint value2);
// The slot's values are the input's kind and its number of admissible points.
void QelPaceInputDeliver(QelCodecPlugInInstance* instance, QelPaceInputKind kind, const QelPaceInput* input,
                         QelEncoderPlugInResourceManagerCallback callback, void* manager);
// Hands an encoder the settings a solve chose for it.
void QelResourceManagerDeliverEncoderSettings(QelCodecPlugInInstance* instance,
                                              const QelResourceManagerEncoderSettings* settings);
