// Writing generated objects as XML by walking their record descriptions.
// Child elements declare their namespace only where it differs from the one
// in force; kept children and raw attribute text are written last.
#include "Xml/Private/QelXsdGenPrivate.h"
#include "Xml/QelXsdWriter.h"

#include <cstring>

using namespace qel::xsdgen;

namespace {

bool Named(const char* name) { return name != nullptr && name[0] != '\0'; }
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
bool Append(QelString* output, const char* text) { return QelStringAppendCStr(output, text) != nullptr; }
const QelXsdHandle* HandleAt(const void* record, const QelXsdGenMember* member) {
  return static_cast<const QelXsdHandle*>(At(record, member));
}

// Kept children and raw attribute text come after everything declared.
bool WrittenLast(const QelXsdGenMember* member) {
  return member->role == QEL_XSDGEN_Wildcard ||
         (member->role == QEL_XSDGEN_Attribute && member->kind == QEL_XSDGEN_RawString);
}

// A value of a simple kind: inside the element when a name is given, as bare
// text otherwise.
bool WriteSimple(const QelXsdGenMember* member, const void* value, const char* name, const char* namespaceUri,
                 const char* inForce, QelUint flags, QelString* output) {
  switch (member->kind) {
    case QEL_XSDGEN_String:
      return QelXsdWriteString(static_cast<const QelString*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_RawString:
      return QelXsdWriteRawString(static_cast<const QelString*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Bool:
      return QelXsdWriteBool(static_cast<const QelBool*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Int8:
      return QelXsdWriteInt8(static_cast<const QelInt8*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Uint8:
      return QelXsdWriteUint8(static_cast<const QelUint8*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Int16:
      return QelXsdWriteInt16(static_cast<const QelInt16*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Uint16:
      return QelXsdWriteUint16(static_cast<const QelUint16*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Int:
      return QelXsdWriteInt(static_cast<const QelInt*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Uint:
      return QelXsdWriteUint(static_cast<const QelUint*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Int64:
      return QelXsdWriteInt64(static_cast<const QelInt64*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Uint64:
      return QelXsdWriteUint64(static_cast<const QelUint64*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Float32:
      return QelXsdWriteFloat32(static_cast<const QelFloat32*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Float64:
      return QelXsdWriteFloat64(static_cast<const QelFloat64*>(value), name, "", namespaceUri, inForce, flags, output);
    case QEL_XSDGEN_Enum:
      return QelXsdGenEnumSerialize(TargetEnum(member), *static_cast<const QelUint*>(value), name, "", namespaceUri,
                                    output);
    default: return false;
  }
}

// One attribute: a blank, the name, and the value in double quotes.
bool WriteAttribute(const QelXsdGenMember* member, const void* value, QelUint flags, QelString* output) {
  if (!Append(output, " ") || !Append(output, member->name) || !Append(output, "=\"")) return false;
  const bool written = member->writer != nullptr ? member->writer(value, "", "", "", flags, output)
                                                 : WriteSimple(member, value, "", "", "", flags, output);
  return written && Append(output, "\"");
}

bool WriteAttributes(const QelXsdGenRecord* model, const void* record, QelUint flags, QelString* output);
bool WriteContent(const QelXsdGenRecord* model, const void* record, const char* inForce, QelUint flags,
                  QelString* output);

// The attributes of a type's attribute part and of its complex base.
bool WriteTypeAttributes(const QelXsdGenRecord* model, const void* record, QelUint flags, QelString* output) {
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->role != QEL_XSDGEN_Part) continue;
    const QelXsdGenRecord* part = TargetRecord(member);
    const void* partRecord = HandleAt(record, member)->object;
    if (partRecord == nullptr) continue;
    if (part->shape == QEL_XSDGEN_AttributeRecord && !WriteAttributes(part, partRecord, flags, output)) return false;
    if (part->shape == QEL_XSDGEN_TypeRecord && !WriteTypeAttributes(part, partRecord, flags, output)) return false;
  }
  return true;
}

bool WriteAttributes(const QelXsdGenRecord* model, const void* record, QelUint flags, QelString* output) {
  for (const bool last : {false, true}) {
    for (QelUint i = 0; i < model->memberCount; ++i) {
      const QelXsdGenMember* member = &model->members[i];
      if (WrittenLast(member) != last || !IsPresent(model, record, member)) continue;
      if (!WriteAttribute(member, At(record, member), flags, output)) return false;
    }
  }
  return true;
}

bool WriteElementMember(const QelXsdGenMember* member, const void* value, const char* inForce, QelUint flags,
                        QelString* output) {
  const char* name = (flags & 0xFF) != 0 && member->shortName[0] != '\0' ? member->shortName : member->name;
  // An unqualified member (no namespace of its own) takes the one in force.
  const char* ns = member->namespaceUri[0] != '\0' ? member->namespaceUri : inForce;
  const char* declare = std::strcmp(ns, inForce) == 0 ? "" : ns;
  if (member->writer != nullptr) return member->writer(value, name, declare, ns, flags, output);
  switch (member->kind) {
    case QEL_XSDGEN_Handle:
      return QelXsdGenSerialize(static_cast<const QelXsdHandle*>(value), TargetRecord(member), name, "", declare, ns,
                                flags, output);
    case QEL_XSDGEN_HandleVector:
      return QelXsdGenVectorSerialize(static_cast<const QelXsdHandleVector*>(value), TargetRecord(member), name, "",
                                      declare, ns, flags, output);
    case QEL_XSDGEN_StringVector:
      return QelXsdWriteStringVector(static_cast<const QelVector_QelString*>(value), name, "", declare, ns, flags,
                                     output);
    case QEL_XSDGEN_RawStringVector:
      return QelXsdWriteRawStringVector(static_cast<const QelVector_QelString*>(value), name, "", declare, ns, flags,
                                        output);
    case QEL_XSDGEN_UintVector: {
      const auto* numbers = static_cast<const QelVector_QelUint*>(value);
      for (const QelUint* number = numbers->begin; number != numbers->end; ++number) {
        if (!QelXsdWriteUint(number, name, "", declare, ns, flags, output)) return false;
      }
      return true;
    }
    default: return WriteSimple(member, value, name, declare, ns, flags, output);
  }
}

bool WriteGroupMember(const QelXsdGenMember* member, const void* value, const char* inForce, QelUint flags,
                      QelString* output) {
  if (member->kind == QEL_XSDGEN_Handle) {
    return QelXsdGenSerializeMembers(static_cast<const QelXsdHandle*>(value), TargetRecord(member), inForce, flags,
                                     output);
  }
  const auto* vector = static_cast<const QelXsdHandleVector*>(value);
  for (const QelXsdHandle* element = vector->begin; element != vector->end; ++element) {
    if (!QelXsdGenSerializeMembers(element, TargetRecord(member), inForce, flags, output)) return false;
  }
  return true;
}

// A member of a content record, a choice or a type record (not its parts).
bool WriteMember(const QelXsdGenMember* member, const void* value, const char* inForce, QelUint flags,
                 QelString* output) {
  switch (member->role) {
    case QEL_XSDGEN_Element: return WriteElementMember(member, value, inForce, flags, output);
    case QEL_XSDGEN_Group: return WriteGroupMember(member, value, inForce, flags, output);
    case QEL_XSDGEN_Wildcard:
      if (member->kind == QEL_XSDGEN_RawString) {
        return QelXsdWriteRawString(static_cast<const QelString*>(value), "", "", "", inForce, flags, output);
      }
      return QelXsdWriteRawStringVector(static_cast<const QelVector_QelString*>(value), "", "", "", inForce, flags,
                                        output);
    case QEL_XSDGEN_Text:
      if (member->writer != nullptr) return member->writer(value, "", "", inForce, flags, output);
      return WriteSimple(member, value, "", "", inForce, flags, output);
    case QEL_XSDGEN_Part: {
      const QelXsdGenRecord* part = TargetRecord(member);
      const void* partRecord = static_cast<const QelXsdHandle*>(value)->object;
      if (partRecord == nullptr || part->shape == QEL_XSDGEN_AttributeRecord) return true;
      return WriteContent(part, partRecord, inForce, flags, output);
    }
    default: return true;
  }
}

// Text, child elements and kept children: those of a type's parts in part
// order, or a content record's members in schema order, or a choice's
// chosen member.
bool WriteContent(const QelXsdGenRecord* model, const void* record, const char* inForce, QelUint flags,
                  QelString* output) {
  if (model->shape == QEL_XSDGEN_AttributeRecord) return true;
  if (model->shape == QEL_XSDGEN_ChoiceRecord) {
    const QelXsdGenMember* chosen = FindChosen(model, record);
    return chosen == nullptr || WriteMember(chosen, At(record, chosen), inForce, flags, output);
  }
  for (const bool last : {false, true}) {
    for (QelUint i = 0; i < model->memberCount; ++i) {
      const QelXsdGenMember* member = &model->members[i];
      if (WrittenLast(member) != last || !IsPresent(model, record, member)) continue;
      if (!WriteMember(member, At(record, member), inForce, flags, output)) return false;
    }
  }
  return true;
}

}  // namespace

QelBool QelXsdGenSerialize(const QelXsdHandle* x, const QelXsdGenRecord* model, const char* name, const char* prefix,
                           const char* namespaceUri, const char* namespaceInForce, QelUint flags, QelString* output) {
  const void* record = x->object;
  const char* inForce = OrEmpty(namespaceInForce);
  if (record == nullptr) return true;
  if (model->shape == QEL_XSDGEN_SequenceRecord || model->shape == QEL_XSDGEN_ChoiceRecord) {
    return WriteContent(model, record, inForce, flags, output);
  }
  const bool named = Named(name);
  if (named) {
    if (!QelXsdWriteStartTagOpen(name, prefix, namespaceUri, output)) return false;
    const bool attributes = model->shape == QEL_XSDGEN_AttributeRecord
                                ? WriteAttributes(model, record, flags, output)
                                : WriteTypeAttributes(model, record, flags, output);
    if (!attributes || !Append(output, ">")) return false;
  }
  if (!WriteContent(model, record, inForce, flags, output)) return false;
  return !named || QelXsdWriteEndTag(name, prefix, output);
}

QelBool QelXsdGenSerializeMembers(const QelXsdHandle* x, const QelXsdGenRecord* model, const char* namespaceInForce,
                                  QelUint flags, QelString* output) {
  return x->object == nullptr || WriteContent(model, x->object, OrEmpty(namespaceInForce), flags, output);
}

QelBool QelXsdGenWriteMember(const QelXsdGenRecord* model, QelUint member, const void* value,
                             const char* namespaceInForce, QelUint flags, QelString* output) {
  return WriteMember(&model->members[member], value, OrEmpty(namespaceInForce), flags, output);
}

QelBool QelXsdGenSerializeAttributes(const QelXsdHandle* x, const QelXsdGenRecord* model, QelString* output) {
  if (x->object == nullptr) return true;
  if (model->shape == QEL_XSDGEN_TypeRecord) return WriteTypeAttributes(model, x->object, 0, output);
  return model->shape != QEL_XSDGEN_AttributeRecord || WriteAttributes(model, x->object, 0, output);
}

QelBool QelXsdGenVectorSerialize(const QelXsdHandleVector* x, const QelXsdGenRecord* model, const char* name,
                                 const char* prefix, const char* namespaceUri, const char* namespaceInForce,
                                 QelUint flags, QelString* output) {
  for (const QelXsdHandle* element = x->begin; element != x->end; ++element) {
    if (!QelXsdGenSerialize(element, model, name, prefix, namespaceUri, namespaceInForce, flags, output)) {
      return false;
    }
  }
  return true;
}

QelBool QelXsdGenSerializeElement(const QelXsdHandle* x, const QelXsdGenElement* element, const char* namespaceInForce,
                                  QelUint flags, QelString* output) {
  const char* ns = element->namespaceUri;
  const char* declare = std::strcmp(ns, OrEmpty(namespaceInForce)) == 0 ? "" : ns;
  return QelXsdGenSerialize(x, element->type, element->name, "", declare, ns, flags, output);
}

QelBool QelXsdGenEncodeRoot(const QelXsdHandle* x, const QelXsdGenElement* element, QelUint flags, QelString* output) {
  return QelXsdGenSerialize(x, element->type, element->name, "", element->namespaceUri, element->namespaceUri, flags,
                            output);
}
