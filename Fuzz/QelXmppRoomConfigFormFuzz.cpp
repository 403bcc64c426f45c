// A room's owner form into room properties and back: any form is read
// without a crash or a leak, and the form written from what it set reads
// back into the same settings (writing them again gives the same fields).
#include "Os/QelMallocAllocator.h"
#include "Os/QelStringVector.h"
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppRoomConfigForm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void RoomConfigFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// Every field's var and values; the values sorted, since the member and
// control maps give their users in an order of their own.
std::vector<std::string> RoomConfigFuzzFields(const QelVector_QelXmppDataField* fields) {
  std::vector<std::string> out;
  for (QelSizeT i = 0; i < QelVector_QelXmppDataFieldSize(fields); ++i) {
    const QelXmppDataField* field = fields->begin + i;
    std::string text = QelStringCStr(QelXmppDataFieldGetVar(field));
    const QelVector_QelString* values = QelXmppDataFieldGetValue(field);
    std::vector<std::string> sorted;
    for (QelSizeT v = 0; values != nullptr && v < QelVector_QelStringSize(values); ++v) {
      sorted.push_back(QelStringCStr(QelVector_QelStringAtConst(values, v)));
    }
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& value : sorted) text += '\n' + value;
    out.push_back(text);
  }
  return out;
}

// The full form and the submission of the properties.
std::vector<std::string> RoomConfigFuzzWrite(const QelRoomProperties* properties, QelBool full, QelAllocator* heap) {
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, heap);
  QelXmppRoomConfigFormFromRoomProperties(properties, &fields, full, nullptr, heap);
  std::vector<std::string> out = RoomConfigFuzzFields(&fields);
  QelVector_QelXmppDataFieldDestruct(&fields);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize();
  RoomConfigFuzzCheck(started);
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelXmppDataElement* form = QelXmppDataElementCreateFromXmlBuffer(reinterpret_cast<const char*>(data), size, 0, heap);
  if (form == nullptr) return 0;
  QelRoomProperties read;
  QelRoomPropertiesConstruct(&read, heap);
  QelXmppRoomConfigFormToRoomProperties(&read, QelXmppDataElementGetField(form), heap);
  QelBitSet set;
  QelBitSetConstructDefault(&set, heap);
  QelXmppRoomConfigFormGetFieldSet(QelXmppDataElementGetField(form), &set);
  QelBitSetDestruct(&set);
  QelXmppDataElementDelete(form);

  const std::vector<std::string> submission = RoomConfigFuzzWrite(&read, false, heap);
  const std::vector<std::string> first = RoomConfigFuzzWrite(&read, true, heap);
  RoomConfigFuzzCheck(first.size() == QEL_XMPPROOMCONFIG_FieldCount);
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, heap);
  QelXmppRoomConfigFormFromRoomProperties(&read, &fields, true, nullptr, heap);
  QelRoomProperties again;
  QelRoomPropertiesConstruct(&again, heap);
  QelXmppRoomConfigFormToRoomProperties(&again, &fields, heap);
  QelVector_QelXmppDataFieldDestruct(&fields);
  RoomConfigFuzzCheck(RoomConfigFuzzWrite(&again, true, heap) == first);
  RoomConfigFuzzCheck(submission.size() <= first.size());
  QelRoomPropertiesDestruct(&again);
  QelRoomPropertiesDestruct(&read);
  return 0;
}
