#include "Client/ResourceManager/QelResourceManagerConfig.h"

QelResourceManagerCodecParameters* QelResourceManagerCodecParametersConstruct(QelResourceManagerCodecParameters* codec,
                                                                              const QelUint (&words)[11]) {
  QelResourceManagerCodecParametersConstructDefault(codec);
  codec->pixelsPerBit = words[0];
  codec->encodePixelRateFactor = words[1];
  codec->decodePixelRateFactor = words[2];
  codec->audioRatio = words[3];
  codec->audioEncodeFactor = words[4];
  codec->audioDecodeFactor = words[5];
  codec->word6 = words[6];
  codec->word7 = words[7];
  codec->steadyStateTime = words[8];
  codec->word9 = words[9];
  codec->word10 = words[10];
  return codec;
}

QelResourceManagerCodecParameters* QelResourceManagerCodecParametersConstructDefault(
    QelResourceManagerCodecParameters* codec) {
  *codec = QelResourceManagerCodecParameters{17,  2970, 8910, 1000, 150000, 150000, 1944000, 0, 10000, 180000, 30000,
                                             180, 90,   1080, 7,    1,      30,     16,      9, 1,     1};
  return codec;
}

QelResourceManagerCodecParameters* QelResourceManagerCodecParametersConstructCopy(
    QelResourceManagerCodecParameters* codec, const QelResourceManagerCodecParameters* other) {
  *codec = *other;
  return codec;
}

QelResourceManagerRateBlock* QelResourceManagerRateBlockConstructDefault(QelResourceManagerRateBlock* block) {
  *block = QelResourceManagerRateBlock{250, 250, 500, 5000, 5000, 500, 2000, 10000, 10000000};
  return block;
}

QelResourceManagerRateBlock* QelResourceManagerRateBlockConstructCopy(QelResourceManagerRateBlock* block,
                                                                      const QelResourceManagerRateBlock* other) {
  *block = *other;
  return block;
}

QelResourceManagerConfig* QelResourceManagerConfigConstructDefault(QelResourceManagerConfig* config) {
  QelResourceManagerCodecParametersConstructDefault(&config->codec);
  config->cpu = QelResourceManagerCpuSampling{1000, 50, 20, 10000, 90, 70, 80, 10, 5, 1.0f, 0.8f, 1.1f};
  QelResourceManagerRateBlockConstructDefault(&config->send);
  QelResourceManagerRateBlockConstructDefault(&config->receive);
  return config;
}

QelResourceManagerConfig* QelResourceManagerConfigConstructCopy(QelResourceManagerConfig* config,
                                                                const QelResourceManagerConfig* other) {
  QelResourceManagerCodecParametersConstructCopy(&config->codec, &other->codec);
  config->cpu = other->cpu;
  QelResourceManagerRateBlockConstructCopy(&config->send, &other->send);
  QelResourceManagerRateBlockConstructCopy(&config->receive, &other->receive);
  return config;
}

QelBool QelResourceManagerCodecParametersLadderIsValid(const QelResourceManagerCodecParameters* codec) {
  if (codec->ladderHeightStep == 0 || codec->minFrameRate == 0 || codec->maxLadderHeight < codec->minLadderHeight ||
      codec->aspectHeight == 0) {
    return false;
  }
  const QelUint64 heights = (codec->maxLadderHeight - codec->minLadderHeight) / codec->ladderHeightStep + 1;
  const QelUint64 rates = codec->maxFrameRate / codec->minFrameRate;
  if (rates == 0) return true;  // no frame rate fits: empty ladders
  // Each divisor must leave a frame rate of at least 1, and the fastest rung
  // an interval of at least a nanosecond.
  if (codec->firstFrameRateDivisor == 0 || codec->firstFrameRateDivisor + rates - 1 > codec->maxFrameRate ||
      codec->maxFrameRate / codec->firstFrameRateDivisor > 1000000000) {
    return false;
  }
  return heights * rates <= QEL_RESOURCE_MANAGER_MAX_LADDER_POINTS;
}

QelBool QelResourceManagerConfigSetLadder(QelResourceManagerConfig* config, QelUint minHeight, QelUint heightStep,
                                          QelUint maxHeight, QelUint minFrameRate, QelUint firstFrameRateDivisor,
                                          QelUint maxFrameRate) {
  QelResourceManagerCodecParameters codec = config->codec;
  codec.minLadderHeight = minHeight;
  codec.ladderHeightStep = heightStep;
  codec.maxLadderHeight = maxHeight;
  codec.minFrameRate = minFrameRate;
  codec.firstFrameRateDivisor = firstFrameRateDivisor;
  codec.maxFrameRate = maxFrameRate;
  if (!QelResourceManagerCodecParametersLadderIsValid(&codec)) return false;
  config->codec = codec;
  return true;
}
