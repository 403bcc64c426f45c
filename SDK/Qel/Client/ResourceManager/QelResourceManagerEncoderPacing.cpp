#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelPaceOperatingPoint)
QEL_VECTOR_DEFINE(QelPaceOperatingPoint)

void QelResourceManagerSetEncoderPacing(QelCodecPlugInInstance* instance, const void* settings,
                                        QelEncoderPlugInResourceManagerCallback callback, void* resourceManager,
                                        QelUint value1, QelUint value2) {
  instance->functions.encoder->setResourceManagerSettings(instance, settings, callback, resourceManager, value1,
                                                          value2);
}

void QelPaceInputDeliver(QelCodecPlugInInstance* instance, QelPaceInputKind kind, const QelPaceInput* input,
                         QelEncoderPlugInResourceManagerCallback callback, void* manager) {
  const QelSizeT points = input->admissible != nullptr ? QelVector_QelPaceOperatingPointSize(input->admissible) : 0;
  QelResourceManagerSetEncoderPacing(instance, input, callback, manager, kind, static_cast<QelUint>(points));
}

void QelResourceManagerDeliverEncoderSettings(QelCodecPlugInInstance* instance,
                                              const QelResourceManagerEncoderSettings* settings) {
  const QelPaceInput input{{0, 0, 0}, nullptr, settings};
  QelPaceInputDeliver(instance, QEL_PACEINPUT_Configuration, &input, nullptr, nullptr);
}
