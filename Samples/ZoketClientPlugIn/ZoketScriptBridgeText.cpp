// Objects written with text members.
#include "ZoketClientPlugIn/ZoketScriptBridgeText.h"

#include "Json/QelJsonValue.h"

#include <cstring>

namespace {

struct BridgeTextWriting {
  const ZoketScriptBridgeTextMember* members;
  QelSizeT count;
  QelString* output;
  bool first;
};

const ZoketScriptBridgeTextMember* BridgeTextFind(const BridgeTextWriting& writing, const QelString* name) {
  for (QelSizeT i = 0; i < writing.count; ++i) {
    const char* text = writing.members[i].name;
    if (std::strlen(text) == name->length && std::memcmp(text, QelStringCStr(name), name->length) == 0)
      return &writing.members[i];
  }
  return nullptr;
}

QelBool BridgeTextMember(const QelString* name, const QelJson* value, QelVoidPtr userData) {
  auto* writing = static_cast<BridgeTextWriting*>(userData);
  QelString* output = writing->output;
  if (!writing->first && QelStringAppendChar(output, ',') == nullptr) return false;
  writing->first = false;
  if (!QelJsonSerializeString(QelStringCStr(name), name->length, output) || QelStringAppendChar(output, ':') == nullptr)
    return false;
  const ZoketScriptBridgeTextMember* member = BridgeTextFind(*writing, name);
  return member != nullptr ? member->write(member->data, output) : QelJsonSerialize(value, output);
}

}  // namespace

QelBool ZoketScriptBridgeSetTextPlaceholder(QelJson* object, const char* name) {
  return QelJsonObjectSetNull(object, name);
}

QelBool ZoketScriptBridgeWriteObject(const QelJson* object, const ZoketScriptBridgeTextMember* members, QelSizeT count,
                                     QelString* output) {
  const QelSizeT start = output->length;
  BridgeTextWriting writing{members, count, output, true};
  const bool written = QelJsonIsObject(object) && QelStringAppendChar(output, '{') != nullptr &&
                       QelJsonObjectForEach(object, BridgeTextMember, &writing) &&
                       QelStringAppendChar(output, '}') != nullptr;
  if (!written) QelStringErase(output, start, output->length - start);
  return written;
}
