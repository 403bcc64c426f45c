#include "AudioCodecs/QelAudioCodecsModule.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

namespace {

struct AudioCodecsModuleCategory {
  const char* name;
  const char* description;
  QelInt index;
};

AudioCodecsModuleCategory audioCodecsModuleCategories[] = {
    {"QelOpusPlugIn", "Plug-in for Opus audio", -1},
    {"QelOpusEncoderPlugIn", "Plug-in for Opus audio encoder", -1},
    {"QelOpusDecoderPlugIn", "Plug-in for Opus audio decoder", -1},
    {"QelSpeexPlugIn", "Plug-in for Speex audio", -1},
    {"QelSpeexEncoderPlugIn", "Plug-in for Speex audio encoder", -1},
    {"QelSpeexDecoderPlugIn", "Plug-in for Speex audio decoder", -1},
    {"QelRedPlugIn", "Redundant (RED) plug-in", -1},
    {"QelRedEncoderPlugIn", "Redundant (RED) Encoder plug-in", -1},
    {"QelRedDecoderPlugIn", "Redundant (RED) Decoder plug-in", -1},
    {"QelL16PlugIn", "Plug-in for L16 audio", -1},
    {"QelL16EncoderPlugIn", "Plug-in for L16 audio encoder", -1},
    {"QelL16DecoderPlugIn", "Plug-in for L16 audio decoder", -1},
};
static_assert(std::size(audioCodecsModuleCategories) == QEL_AUDIOCODECLOG_Count);

// Each module owns three consecutive categories, starting at `first`.
template <QelInt first>
QelBool AudioCodecsModuleRegister(void) {
  for (QelInt i = first; i < first + 3; ++i) {
    AudioCodecsModuleCategory& category = audioCodecsModuleCategories[i];
    if (category.index == -1) category.index = QelLogRegisterCategory(category.name, category.description);
  }
  return true;
}

// The log forgets its categories when it stops, so a later start registers them again.
template <QelInt first>
void AudioCodecsModuleForget(void) {
  for (QelInt i = first; i < first + 3; ++i) audioCodecsModuleCategories[i].index = -1;
}

template <QelInt first>
struct AudioCodecsModule {
  static constexpr QelModuleTableEntry steps[] = {
      {QelUtilsInitialize, QelUtilsUninitialize},
      {QelOsInitialize, QelOsUninitialize},
      {AudioCodecsModuleRegister<first>, AudioCodecsModuleForget<first>},
  };
  static inline QelInt useCount = 0;
  static QelBool Initialize() { return QelModuleInitialize(steps, std::size(steps), &useCount); }
  static void Uninitialize() { QelModuleUninitialize(steps, std::size(steps), &useCount); }
};

using OpusModule = AudioCodecsModule<QEL_AUDIOCODECLOG_OpusPlugIn>;
using SpeexModule = AudioCodecsModule<QEL_AUDIOCODECLOG_SpeexPlugIn>;
using RedModule = AudioCodecsModule<QEL_AUDIOCODECLOG_RedPlugIn>;
using L16Module = AudioCodecsModule<QEL_AUDIOCODECLOG_L16PlugIn>;

}  // namespace

QelBool QelOpusPlugInInitialize(void) { return OpusModule::Initialize(); }
void QelOpusPlugInUninitialize(void) { OpusModule::Uninitialize(); }
QelBool QelSpeexPlugInInitialize(void) { return SpeexModule::Initialize(); }
void QelSpeexPlugInUninitialize(void) { SpeexModule::Uninitialize(); }
QelBool QelRedPlugInInitialize(void) { return RedModule::Initialize(); }
void QelRedPlugInUninitialize(void) { RedModule::Uninitialize(); }
QelBool QelL16PlugInInitialize(void) { return L16Module::Initialize(); }
void QelL16PlugInUninitialize(void) { L16Module::Uninitialize(); }

QelInt QelAudioCodecLogCategory(QelAudioCodecLogCategoryId id) {
  return id >= 0 && id < QEL_AUDIOCODECLOG_Count ? audioCodecsModuleCategories[id].index : -1;
}
