// Form fields and their options, their vectors and their script form.
#include "Api/ZoketFormField.h"

#include "Json/QelJsonValue.h"
#include "Os/QelElementTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>
#include <iterator>

namespace {

constexpr QelUint kFormFieldSize = 1;
constexpr QelUint kFormFieldMaxLength = 512;
constexpr QelUint kFormFieldRows = 5;
constexpr QelUint kFormFieldCols = 50;

constexpr const char* kFormFieldTypes[] = {
    "ZOKET_FORMFIELDTYPE_Text",     "ZOKET_FORMFIELDTYPE_TextArea", "ZOKET_FORMFIELDTYPE_Password",
    "ZOKET_FORMFIELDTYPE_Checkbox", "ZOKET_FORMFIELDTYPE_Radio",    "ZOKET_FORMFIELDTYPE_Select",
};
constexpr const char* kFormFieldWrapModes[] = {
    "ZOKET_FORMFIELDTEXTWRAPMODE_Off",
    "ZOKET_FORMFIELDTEXTWRAPMODE_Virtual",
    "ZOKET_FORMFIELDTEXTWRAPMODE_Physical",
};

}  // namespace

QEL_RECORD_ELEMENT(ZoketFormFieldOption)
QEL_RECORD_ELEMENT(ZoketFormField)
QEL_VECTOR_DEFINE(ZoketFormFieldOption)
QEL_VECTOR_DEFINE(ZoketFormField)

ZoketFormFieldOption* ZoketFormFieldOptionConstruct(ZoketFormFieldOption* option, QelAllocator* allocator) {
  option->selected = false;
  return QelStringConstructDefault(&option->value, allocator) != nullptr ? option : nullptr;
}

ZoketFormFieldOption* ZoketFormFieldOptionConstructCopy(ZoketFormFieldOption* option,
                                                        const ZoketFormFieldOption* source) {
  option->selected = source->selected;
  return QelStringConstructCopy(&option->value, &source->value) != nullptr ? option : nullptr;
}

ZoketFormFieldOption* ZoketFormFieldOptionAssign(ZoketFormFieldOption* option, const ZoketFormFieldOption* source) {
  option->selected = source->selected;
  return QelStringAssign(&option->value, &source->value) != nullptr ? option : nullptr;
}

void ZoketFormFieldOptionDestruct(ZoketFormFieldOption* option) { QelStringDestruct(&option->value); }

ZoketFormField* ZoketFormFieldConstruct(ZoketFormField* field, QelAllocator* allocator) {
  field->type = ZOKET_FORMFIELDTYPE_Text;
  if (QelStringConstructDefault(&field->name, allocator) == nullptr) return nullptr;
  if (QelStringConstructDefault(&field->value, allocator) == nullptr) {
    QelStringDestruct(&field->name);
    return nullptr;
  }
  field->size = kFormFieldSize;
  field->maxlength = kFormFieldMaxLength;
  field->rows = kFormFieldRows;
  field->cols = kFormFieldCols;
  field->multiple = true;
  field->wrap = ZOKET_FORMFIELDTEXTWRAPMODE_Off;
  QelVector_ZoketFormFieldOptionConstructDefault(&field->options, allocator);
  return field;
}

namespace {

void FormFieldCopyPlain(ZoketFormField* field, const ZoketFormField* source) {
  field->size = source->size;
  field->maxlength = source->maxlength;
  field->rows = source->rows;
  field->cols = source->cols;
  field->multiple = source->multiple;
  field->wrap = source->wrap;
}

}  // namespace

ZoketFormField* ZoketFormFieldConstructCopy(ZoketFormField* field, const ZoketFormField* source) {
  field->type = source->type;
  if (QelStringConstructCopy(&field->name, &source->name) == nullptr) return nullptr;
  if (QelStringConstructCopy(&field->value, &source->value) == nullptr) {
    QelStringDestruct(&field->name);
    return nullptr;
  }
  FormFieldCopyPlain(field, source);
  if (QelVector_ZoketFormFieldOptionConstructCopy(&field->options, &source->options) == nullptr) {
    QelStringDestruct(&field->value);
    QelStringDestruct(&field->name);
    return nullptr;
  }
  return field;
}

ZoketFormField* ZoketFormFieldAssign(ZoketFormField* field, const ZoketFormField* source) {
  field->type = source->type;
  if (QelStringAssign(&field->name, &source->name) == nullptr ||
      QelStringAssign(&field->value, &source->value) == nullptr)
    return nullptr;
  FormFieldCopyPlain(field, source);
  return QelVector_ZoketFormFieldOptionAssign(&field->options, &source->options) != nullptr ? field : nullptr;
}

void ZoketFormFieldDestruct(ZoketFormField* field) {
  QelVector_ZoketFormFieldOptionDestruct(&field->options);
  QelStringDestruct(&field->value);
  QelStringDestruct(&field->name);
}

namespace {

// An enumerator by name; `fallback` for a member that is no string or names
// none.
template <QelSizeT N>
QelInt FormFieldEnum(const QelJson* member, const char* const (&names)[N], QelInt fallback) {
  if (member == nullptr || !QelJsonIsString(member)) return fallback;
  const char* text = QelStringCStr(QelJsonGetString(member));
  for (QelSizeT i = 0; i < N; ++i)
    if (std::strcmp(text, names[i]) == 0) return static_cast<QelInt>(i);
  return fallback;
}

void FormFieldNumber(const QelJson* object, const char* name, QelUint* number) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (member != nullptr) *number = QelJsonIsNumber(member) ? static_cast<QelUint>(QelJsonGetUint64(member)) : 0;
}

void FormFieldFlag(const QelJson* object, const char* name, QelBool* flag) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (member != nullptr) *flag = QelJsonIsBool(member) && QelJsonGetBool(member);
}

bool FormFieldText(const QelJson* object, const char* name, QelString* text) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (member == nullptr) return true;
  return QelJsonIsString(member) ? QelStringAssign(text, QelJsonGetString(member)) != nullptr
                                 : QelStringAssignCStr(text, "") != nullptr;
}

bool FormFieldOptionsFromJson(ZoketFormField* field, const QelJson* options, QelAllocator* allocator) {
  if (options == nullptr || !QelJsonIsArray(options)) return true;
  const QelSizeT count = QelJsonArrayGetSize(options);
  for (QelSizeT i = 0; i < count; ++i) {
    const QelJson* item = QelJsonArrayGetAt(options, i);
    ZoketFormFieldOption option;
    if (ZoketFormFieldOptionConstruct(&option, allocator) == nullptr) return false;
    bool read = true;
    if (QelJsonIsObject(item)) {
      FormFieldFlag(item, "selected", &option.selected);
      read = FormFieldText(item, "value", &option.value);
    }
    read = read && QelVector_ZoketFormFieldOptionPushBack(&field->options, &option);
    ZoketFormFieldOptionDestruct(&option);
    if (!read) return false;
  }
  return true;
}

}  // namespace

ZoketFormField* ZoketFormFieldConstructFromJson(ZoketFormField* field, const QelJson* object, QelAllocator* allocator) {
  if (ZoketFormFieldConstruct(field, allocator) == nullptr) return nullptr;
  if (object == nullptr || !QelJsonIsObject(object)) return field;
  field->type = FormFieldEnum(QelJsonObjectGet(object, "type"), kFormFieldTypes, field->type);
  field->wrap = FormFieldEnum(QelJsonObjectGet(object, "wrap"), kFormFieldWrapModes, field->wrap);
  FormFieldNumber(object, "size", &field->size);
  FormFieldNumber(object, "maxlength", &field->maxlength);
  FormFieldNumber(object, "rows", &field->rows);
  FormFieldNumber(object, "cols", &field->cols);
  FormFieldFlag(object, "multiple", &field->multiple);
  if (!FormFieldText(object, "name", &field->name) || !FormFieldText(object, "value", &field->value) ||
      !FormFieldOptionsFromJson(field, QelJsonObjectGet(object, "options"), allocator)) {
    ZoketFormFieldDestruct(field);
    return nullptr;
  }
  return field;
}

QelBool ZoketFormFieldToJson(const ZoketFormField* field, QelJson* object) {
  QelJson options;
  if (QelJsonConstructArray(&options, QelJsonGetAllocator(object)) == nullptr) return false;
  bool written = true;
  for (const ZoketFormFieldOption* option = field->options.begin; written && option != field->options.end; ++option) {
    QelJson item;
    written = QelJsonConstructObject(&item, QelJsonGetAllocator(object)) != nullptr;
    if (!written) break;
    written = QelJsonObjectSetBool(&item, "selected", option->selected) &&
              QelJsonObjectSetString(&item, "value", QelStringCStr(&option->value)) &&
              QelJsonArrayAppend(&options, &item);
    QelJsonDestruct(&item);
  }
  const bool knownType = field->type >= 0 && field->type < static_cast<QelInt>(std::size(kFormFieldTypes));
  const bool knownWrap = field->wrap >= 0 && field->wrap < static_cast<QelInt>(std::size(kFormFieldWrapModes));
  written = written && QelJsonObjectSetUint64(object, "cols", field->cols) &&
            QelJsonObjectSetUint64(object, "maxlength", field->maxlength) &&
            QelJsonObjectSetBool(object, "multiple", field->multiple) &&
            QelJsonObjectSetString(object, "name", QelStringCStr(&field->name)) &&
            QelJsonObjectSet(object, "options", &options) && QelJsonObjectSetUint64(object, "rows", field->rows) &&
            QelJsonObjectSetUint64(object, "size", field->size) &&
            (!knownType || QelJsonObjectSetString(object, "type", kFormFieldTypes[field->type])) &&
            QelJsonObjectSetString(object, "value", QelStringCStr(&field->value)) &&
            (!knownWrap || QelJsonObjectSetString(object, "wrap", kFormFieldWrapModes[field->wrap]));
  QelJsonDestruct(&options);
  return written;
}
