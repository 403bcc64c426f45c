#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"

void QelResourceManagerSetEncoderPacing(QelCodecPlugInInstance* instance, const void* settings,
                                        QelEncoderPlugInResourceManagerCallback callback, void* resourceManager,
                                        QelUint value1, QelUint value2) {
  instance->functions.encoder->setResourceManagerSettings(instance, settings, callback, resourceManager, value1,
                                                          value2);
}
