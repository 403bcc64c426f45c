#include "AudioDevice/QelAudioDeviceInfo.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelAudioDeviceInfo> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelAudioDeviceInfo* destination, const QelAudioDeviceInfo* source) {
    return QelAudioDeviceInfoConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelAudioDeviceInfo* destination, const QelAudioDeviceInfo* source) {
    return QelAudioDeviceInfoAssign(destination, source) != nullptr;
  }
  static void Destruct(QelAudioDeviceInfo* info) { QelAudioDeviceInfoDestruct(info); }
};

QEL_VECTOR_DEFINE(QelAudioDeviceInfo)

QelAudioDeviceInfo* QelAudioDeviceInfoConstruct(QelAudioDeviceInfo* info, const QelString* name,
                                                const QelString* description, const QelString* id, QelInt kind,
                                                QelAllocator*) {
  if (QelStringConstructCopy(&info->name, name) == nullptr) return nullptr;
  if (QelStringConstructCopy(&info->description, description) != nullptr) {
    if (QelStringConstructCopy(&info->id, id) != nullptr) {
      info->kind = kind;
      return info;
    }
    QelStringDestruct(&info->description);
  }
  QelStringDestruct(&info->name);
  return nullptr;
}

QelAudioDeviceInfo* QelAudioDeviceInfoConstructCopy(QelAudioDeviceInfo* info, const QelAudioDeviceInfo* source) {
  return QelAudioDeviceInfoConstruct(info, &source->name, &source->description, &source->id, source->kind, nullptr);
}

QelAudioDeviceInfo* QelAudioDeviceInfoAssign(QelAudioDeviceInfo* info, const QelAudioDeviceInfo* source) {
  if (QelStringAssign(&info->name, &source->name) == nullptr ||
      QelStringAssign(&info->description, &source->description) == nullptr ||
      QelStringAssign(&info->id, &source->id) == nullptr) {
    return nullptr;
  }
  info->kind = source->kind;
  return info;
}

void QelAudioDeviceInfoDestruct(QelAudioDeviceInfo* info) {
  QelStringDestruct(&info->id);
  QelStringDestruct(&info->description);
  QelStringDestruct(&info->name);
}
