// Object members: the typed setters and the look-ups (the member table's
// placement rules are in QelJsonMembers.cpp).
//
// Every setter first builds the new member value on its own and only then
// places it, so that a failure leaves the object's members as they were. The
// map grows before it looks the name up, as for a new member, so setting an
// existing name can reorder the members (the written order follows the
// placement rules of the map, not the order of the calls).
#include "Json/Private/QelJsonPrivate.h"

#include <charconv>
#include <cstring>

namespace {

using qel::json::MemberNode;
using qel::json::Members;

Members* MembersOf(const QelJson* object) { return static_cast<Members*>(object->payload); }

// On failure the member is destroyed: it was made for the object alone.
QelBool SetMoved(QelJson* object, const char* name, QelJson* member) {
  if (qel::json::SetMember(MembersOf(object), name, std::strlen(name), member, object->allocator) != nullptr) {
    return true;
  }
  QelJsonDestruct(member);
  return false;
}

QelBool SetText(QelJson* object, const char* name, QelJsonType type, const char* bytes, QelSizeT length) {
  if (!QelJsonIsObject(object)) return false;
  return qel::json::SetMemberText(MembersOf(object), name, std::strlen(name), type, bytes, length, object->allocator);
}

QelBool SetLiteral(QelJson* object, const char* name, QelJsonType type) {
  if (!QelJsonIsObject(object)) return false;
  QelJson member{object->allocator, type, nullptr};
  return SetMoved(object, name, &member);
}

template <class Integer>
QelBool SetInteger(QelJson* object, const char* name, Integer number) {
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
  return SetText(object, name, QEL_JSONTYPE_Number, digits, static_cast<QelSizeT>(written.ptr - digits));
}

}  // namespace

QelBool QelJsonObjectSet(QelJson* object, const char* name, const QelJson* member) {
  if (!QelJsonIsObject(object)) return false;
  QelJson copy;
  if (QelJsonConstructCopy(&copy, member) == nullptr) return false;
  return SetMoved(object, name, &copy);
}

QelJson* QelJsonObjectSetTake(QelJson* object, const char* name, QelJson* member) {
  if (!QelJsonIsObject(object)) return nullptr;
  return qel::json::SetMember(MembersOf(object), name, std::strlen(name), member, object->allocator);
}

QelBool QelJsonObjectSetString(QelJson* object, const char* name, const char* text) {
  return SetText(object, name, QEL_JSONTYPE_String, text, std::strlen(text));
}

QelBool QelJsonObjectSetFormat(QelJson* object, const char* name, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const QelBool set = QelJsonObjectSetVFormat(object, name, format, arguments);
  va_end(arguments);
  return set;
}

QelBool QelJsonObjectSetVFormat(QelJson* object, const char* name, const char* format, va_list arguments) {
  if (!QelJsonIsObject(object)) return false;
  QelString text;
  if (QelStringConstructVFormat(&text, format, arguments, object->allocator) == nullptr) return false;
  const QelBool set = SetText(object, name, QEL_JSONTYPE_String, QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  return set;
}

QelBool QelJsonObjectSetInt64(QelJson* object, const char* name, QelInt64 number) {
  return SetInteger(object, name, number);
}

QelBool QelJsonObjectSetUint64(QelJson* object, const char* name, QelUint64 number) {
  return SetInteger(object, name, number);
}

QelBool QelJsonObjectSetFloat64(QelJson* object, const char* name, QelFloat64 number) {
  // Fixed notation needs at most 309 integral digits, a sign, a point and six
  // decimals; to_chars does not depend on the process locale.
  char digits[320];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 6);
  return SetText(object, name, QEL_JSONTYPE_Number, digits, static_cast<QelSizeT>(written.ptr - digits));
}

QelBool QelJsonObjectSetBool(QelJson* object, const char* name, QelBool flag) {
  return SetLiteral(object, name, flag ? QEL_JSONTYPE_True : QEL_JSONTYPE_False);
}

QelBool QelJsonObjectSetNull(QelJson* object, const char* name) { return SetLiteral(object, name, QEL_JSONTYPE_Null); }

QelJson* QelJsonObjectGet(const QelJson* object, const char* name) {
  if (!QelJsonIsObject(object)) return nullptr;
  MemberNode* node = qel::json::FindMember(MembersOf(object), name, std::strlen(name));
  return node != nullptr ? &node->element.second : nullptr;
}

QelJson* QelJsonObjectGetByKey(const QelJson* object, const QelString* name) {
  if (!QelJsonIsObject(object)) return nullptr;
  MemberNode* node = qel::json::FindMember(MembersOf(object), QelStringCStr(name), name->length);
  return node != nullptr ? &node->element.second : nullptr;
}

QelBool QelJsonObjectForEach(const QelJson* object, QelJsonObjectForEachCallback callback, QelVoidPtr userData) {
  if (!QelJsonIsObject(object)) return true;
  Members* members = MembersOf(object);
  for (MemberNode* node = QelUnordered_QelString__QelJsonBegin(members);
       node != QelUnordered_QelString__QelJsonEnd(members); node = QelUnordered_QelString__QelJsonNext(node)) {
    if (!callback(&node->element.first, &node->element.second, userData)) return false;
  }
  return true;
}
