// The settings of an encoder configuration that the encoder plug-in and the
// encoder change or read one at a time.
#include "CodecConfig/QelH264EncoderConfig.h"
#include "CodecConfig/QelVideoPreFilterConfig.h"

namespace {

constexpr QelUint kSettingsOk = 0;
constexpr QelUint kSettingsInvalidValue = 2;
constexpr QelUint kSettingsError = 3;
constexpr QelUint kSettingsSmallestSide = 16;

bool SettingsHeld(const QelH264EncoderConfig* config) {
  return config != nullptr && QelH264EncoderConfigGetWidth(config) != nullptr;
}

}  // namespace

QelUint QelH264EncoderConfigSetResolution(QelH264EncoderConfig* config, QelUint width, QelUint height) {
  if (!SettingsHeld(config)) return kSettingsError;
  QelH264EncoderConfigSetWidth(config, static_cast<QelInt>(width != 0 ? width : kSettingsSmallestSide));
  QelH264EncoderConfigSetHeight(config, static_cast<QelInt>(height != 0 ? height : kSettingsSmallestSide));
  return width != 0 && height != 0 ? kSettingsOk : kSettingsInvalidValue;
}

QelUint QelH264EncoderConfigSetSampleAspectRatio(QelH264EncoderConfig* config, QelUint16 width, QelUint16 height) {
  if (!SettingsHeld(config) || width == 0 || height == 0) return kSettingsError;
  QelH264EncoderConfigSetSarWidth(config, width);
  QelH264EncoderConfigSetSarHeight(config, height);
  return kSettingsOk;
}

void QelH264EncoderConfigGetSampleAspectRatio(const QelH264EncoderConfig* config, QelUint16* width, QelUint16* height) {
  const bool held = SettingsHeld(config);
  *width = held ? *QelH264EncoderConfigGetSarWidth(config) : 1;
  *height = held ? *QelH264EncoderConfigGetSarHeight(config) : 1;
}

QelUint QelH264EncoderConfigSetAutomaticParameterControl(QelH264EncoderConfig* config, QelBool on) {
  if (!SettingsHeld(config)) return kSettingsError;
  QelVideoGracefulDegradationConfig* degradation = QelH264EncoderConfigGetWritableGracefulDegradation(config);
  if (degradation != nullptr) QelVideoGracefulDegradationConfigSetAutomaticParameterControl(degradation, on);
  return kSettingsOk;
}

QelUint QelH264EncoderConfigSetTemporalFilterThresholds(QelH264EncoderConfig* config, QelUint16 lumaBlock,
                                                        QelUint16 chromaBlock, QelUint8 lumaBackground,
                                                        QelUint8 chromaBackground, QelUint8 lumaNonBackground,
                                                        QelUint8 chromaNonBackground) {
  QelTemporalFilter* filter = SettingsHeld(config) ? QelH264EncoderConfigGetWritableTemporalFilter(config) : nullptr;
  if (filter != nullptr) {
    QelTemporalFilterSetBlockThresholds(filter, lumaBlock, chromaBlock);
    QelTemporalFilterSetBackgroundThresholds(filter, lumaBackground, chromaBackground);
    QelTemporalFilterSetNonBackgroundThresholds(filter, lumaNonBackground, chromaNonBackground);
  }
  return kSettingsOk;
}

QelUint QelH264EncoderConfigSetBackgroundDetection(QelH264EncoderConfig* config, QelUint16 sadAllowed,
                                                   QelUint16 maxNonBackgroundY, QelUint16 maxNonBackgroundCb,
                                                   QelUint16 maxNonBackgroundCr) {
  QelTemporalFilter* filter = SettingsHeld(config) ? QelH264EncoderConfigGetWritableTemporalFilter(config) : nullptr;
  if (filter != nullptr) {
    QelTemporalFilterSetSadAllowedForBackgroundY(filter, sadAllowed);
    QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundY(filter, maxNonBackgroundY);
    QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundCb(filter, maxNonBackgroundCb);
    QelTemporalFilterSetMaxNonBackgroundPixelsAllowedForBackgroundCr(filter, maxNonBackgroundCr);
  }
  return kSettingsOk;
}
