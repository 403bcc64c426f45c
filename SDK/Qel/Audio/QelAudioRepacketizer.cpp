#include "Audio/QelAudioRepacketizer.h"

#include "Audio/Private/QelAudioLog.h"
#include "Audio/QelAudioSampleFormat.h"

#include <algorithm>

namespace {

#define REPACKETIZER_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Interpolator, __VA_ARGS__)

QelSizeT PacketBytes(const QelAudioRepacketizer* repacketizer) {
  return static_cast<QelSizeT>(repacketizer->samplesPerPacket) *
         QelAudioFormatGetBytesPerSample(&repacketizer->outputFormat.format);
}

QelFloat32 FirstChannel(const QelAudioRepacketizer* repacketizer, const void* samples, QelUint step) {
  const QelSizeT at = static_cast<QelSizeT>(step) * repacketizer->inputFormat.numberOfChannels;
  if (repacketizer->inputIsFloat) return static_cast<const QelFloat32*>(samples)[at];
  return static_cast<QelFloat32>(static_cast<const QelInt16*>(samples)[at]) / 32768.0f;
}

// Writes one resampled value to every output channel of the packet; values
// beyond full scale saturate instead of wrapping.
void Store(QelAudioRepacketizer* repacketizer, QelFloat32 value) {
  const QelUint channels = repacketizer->outputFormat.numberOfChannels;
  for (QelUint c = 0; c < channels; ++c) {
    const QelUint at = repacketizer->packetFill + c;
    if (repacketizer->outputIsFloat) {
      static_cast<QelFloat32*>(repacketizer->packet)[at] = value;
    } else {
      static_cast<QelInt16*>(repacketizer->packet)[at] =
          static_cast<QelInt16>(std::clamp(value * 32767.0f, -32768.0f, 32767.0f));
    }
  }
  repacketizer->packetFill += channels;
  if (repacketizer->packetFill == repacketizer->samplesPerPacket) {
    repacketizer->callback(repacketizer, repacketizer->packet, repacketizer->samplesPerPacket,
                           repacketizer->callbackData);
    repacketizer->packetFill = 0;
  }
}

}  // namespace

QelAudioRepacketizer* QelAudioRepacketizerConstruct(QelAudioRepacketizer* repacketizer,
                                                    const QelAudioStreamFormat* input,
                                                    const QelAudioStreamFormat* output, QelUint samplesPerPacket,
                                                    QelAudioRepacketizerCallback callback, void* callbackData,
                                                    const char* name, QelAllocator* allocator) {
  if ((input->numberOfChannels != 1 && output->numberOfChannels != 1) || input->numberOfChannels == 0 ||
      output->numberOfChannels == 0 || QelAudioFormatGetBytesPerSample(&input->format) == 0 ||
      QelAudioFormatGetBytesPerSample(&output->format) == 0 || samplesPerPacket == 0 ||
      samplesPerPacket % output->numberOfChannels != 0 || callback == nullptr) {
    return nullptr;
  }
  repacketizer->allocator = allocator;
  QelAudioStreamFormatConstructCopy(&repacketizer->inputFormat, input);
  QelAudioStreamFormatConstructCopy(&repacketizer->outputFormat, output);
  repacketizer->inputIsFloat = input->format.code == QEL_AUDIOFORMAT_Fl32;
  repacketizer->outputIsFloat = output->format.code == QEL_AUDIOFORMAT_Fl32;
  repacketizer->samplesPerPacket = samplesPerPacket;
  repacketizer->packetFill = 0;
  repacketizer->samplesConsumed = 0;
  repacketizer->callback = callback;
  repacketizer->callbackData = callbackData;
  repacketizer->packet = QelAllocatorAllocate(allocator, PacketBytes(repacketizer));
  if (repacketizer->packet != nullptr) {
    if (QelAudioResamplerConstruct(&repacketizer->resampler, input->sampleRate, output->sampleRate, allocator) !=
        nullptr) {
      if (QelStringConstructCStr(&repacketizer->name, name, allocator) != nullptr) return repacketizer;
      QelAudioResamplerDestruct(&repacketizer->resampler);
    }
    QelAllocatorDeallocate(allocator, repacketizer->packet, PacketBytes(repacketizer));
  }
  QelAudioStreamFormatDestruct(&repacketizer->outputFormat);
  QelAudioStreamFormatDestruct(&repacketizer->inputFormat);
  return nullptr;
}

void QelAudioRepacketizerDestruct(QelAudioRepacketizer* repacketizer) {
  QelStringDestruct(&repacketizer->name);
  QelAllocatorDeallocate(repacketizer->allocator, repacketizer->packet, PacketBytes(repacketizer));
  QelAudioResamplerDestruct(&repacketizer->resampler);
  QelAudioStreamFormatDestruct(&repacketizer->outputFormat);
  QelAudioStreamFormatDestruct(&repacketizer->inputFormat);
}

QelBool QelAudioRepacketizerInputData(QelAudioRepacketizer* repacketizer, const void* samples, QelUint count) {
  const QelUint steps = count / repacketizer->inputFormat.numberOfChannels;
  QelAudioResampler* resampler = &repacketizer->resampler;
  repacketizer->samplesConsumed = 0;
  for (;;) {
    while (QelAudioResamplerIsReadyToPull(resampler)) {
      QelFloat32 value = 0;
      QelBool ready = false;
      if (!QelAudioResamplerPullData(resampler, &value, &ready)) {
        REPACKETIZER_LOG(QEL_LOGLEVEL_Error, "Audio repacketizer %s: problem pulling data from the resampler.",
                         QelStringCStr(&repacketizer->name));
        return false;
      }
      Store(repacketizer, value);
    }
    if (repacketizer->samplesConsumed == steps) return true;
    QelBool ready = false;
    if (!QelAudioResamplerPushData(resampler, FirstChannel(repacketizer, samples, repacketizer->samplesConsumed),
                                   &ready)) {
      REPACKETIZER_LOG(QEL_LOGLEVEL_Error, "Audio repacketizer %s: problem pushing data into resampler.",
                       QelStringCStr(&repacketizer->name));
      return false;
    }
    ++repacketizer->samplesConsumed;
  }
}

QelUint QelAudioRepacketizerGetPacketFill(const QelAudioRepacketizer* repacketizer) { return repacketizer->packetFill; }

QelUint QelAudioRepacketizerGetSamplesConsumed(const QelAudioRepacketizer* repacketizer) {
  return repacketizer->samplesConsumed;
}
