#include "Os/QelPropertiesListener.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

namespace {

using Listener = QelPropertiesListener;

// Everything but the name, which the callers set up themselves.
Listener* SetFields(Listener* listener, QelBool allNames, QelPropertiesEvent event,
                    QelPropertiesListenerCallback callback, QelVoidPtr data) {
  listener->allNames = allNames;
  listener->event = event;
  listener->callback = callback;
  listener->data = data;
  return listener;
}

Listener* CopyFields(Listener* listener, const Listener* source) {
  return SetFields(listener, source->allNames, source->event, source->callback, source->data);
}

}  // namespace

QelPropertiesListener* QelPropertiesListenerConstruct(QelPropertiesListener* listener, QelPropertiesEvent event,
                                                      const QelString* name, QelPropertiesListenerCallback callback,
                                                      QelVoidPtr data) {
  if (name == nullptr) {
    QelStringConstructDefault(&listener->name, nullptr);
  } else if (QelStringConstructCopy(&listener->name, name) == nullptr) {
    return nullptr;
  }
  return SetFields(listener, name == nullptr, event, callback, data);
}

QelPropertiesListener* QelPropertiesListenerConstructCStr(QelPropertiesListener* listener, QelPropertiesEvent event,
                                                          const char* name, QelPropertiesListenerCallback callback,
                                                          QelVoidPtr data, QelAllocator* allocator) {
  if (name == nullptr) {
    QelStringConstructDefault(&listener->name, nullptr);
  } else if (QelStringConstructCStr(&listener->name, name, allocator) == nullptr) {
    return nullptr;
  }
  return SetFields(listener, name == nullptr, event, callback, data);
}

QelPropertiesListener* QelPropertiesListenerConstructCopy(QelPropertiesListener* listener,
                                                          const QelPropertiesListener* source) {
  if (source->allNames) {
    QelStringConstructDefault(&listener->name, nullptr);
  } else if (QelStringConstructCopy(&listener->name, &source->name) == nullptr) {
    return nullptr;
  }
  return CopyFields(listener, source);
}

void QelPropertiesListenerDestruct(QelPropertiesListener* listener) { QelStringDestruct(&listener->name); }

QelPropertiesListener* QelPropertiesListenerAssign(QelPropertiesListener* listener,
                                                   const QelPropertiesListener* source) {
  if (listener == source) return listener;
  if (source->allNames) {
    QelStringDestruct(&listener->name);
  } else if (listener->allNames) {
    if (QelStringConstructCopy(&listener->name, &source->name) == nullptr) return nullptr;
  } else if (QelStringAssign(&listener->name, &source->name) == nullptr) {
    return nullptr;
  }
  return CopyFields(listener, source);
}

QelBool QelPropertiesListenerEqual(const QelPropertiesListener* listener, const QelPropertiesListener* other) {
  return listener->allNames == other->allNames &&
         (listener->allNames || QelStringEqual(&listener->name, &other->name)) && listener->event == other->event &&
         listener->callback == other->callback && listener->data == other->data;
}

QelPropertiesEvent QelPropertiesListenerGetEvent(const QelPropertiesListener* listener) { return listener->event; }

const QelString* QelPropertiesListenerGetName(const QelPropertiesListener* listener) {
  return listener->allNames ? nullptr : &listener->name;
}

QelVoidPtr QelPropertiesListenerGetData(const QelPropertiesListener* listener) { return listener->data; }

template <>
struct qel::ElementTraits<QelPropertiesListener> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(Listener* destination, const Listener* source) {
    return QelPropertiesListenerConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(Listener* destination, const Listener* source) {
    return QelPropertiesListenerAssign(destination, source) != nullptr;
  }
  static void Destruct(Listener* listener) { QelPropertiesListenerDestruct(listener); }
  static bool Equal(const Listener* a, const Listener* b) { return QelPropertiesListenerEqual(a, b); }
};

QEL_VECTOR_DEFINE(QelPropertiesListener)
