// The connection properties a page gives a calendar service: form fields
// modelled on those of an HTML form (kind, name, value, presentation
// attributes and, for choice fields, options), with their script form. The
// script bridge reads them from the page's JSON, hands the vector to the
// calendar and writes the same fields back.
#pragma once

#include "Json/QelJson.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

typedef QelInt ZoketFormFieldType;
enum : ZoketFormFieldType {
  ZOKET_FORMFIELDTYPE_Text = 0,
  ZOKET_FORMFIELDTYPE_TextArea = 1,
  ZOKET_FORMFIELDTYPE_Password = 2,
  ZOKET_FORMFIELDTYPE_Checkbox = 3,
  ZOKET_FORMFIELDTYPE_Radio = 4,
  ZOKET_FORMFIELDTYPE_Select = 5,
};

typedef QelInt ZoketFormFieldTextWrapMode;
enum : ZoketFormFieldTextWrapMode {
  ZOKET_FORMFIELDTEXTWRAPMODE_Off = 0,
  ZOKET_FORMFIELDTEXTWRAPMODE_Virtual = 1,
  ZOKET_FORMFIELDTEXTWRAPMODE_Physical = 2,
};

struct ZoketFormFieldOption {
  QelString value;
  QelBool selected;
};

ZoketFormFieldOption* ZoketFormFieldOptionConstruct(ZoketFormFieldOption* option, QelAllocator* allocator);
ZoketFormFieldOption* ZoketFormFieldOptionConstructCopy(ZoketFormFieldOption* option,
                                                        const ZoketFormFieldOption* source);
ZoketFormFieldOption* ZoketFormFieldOptionAssign(ZoketFormFieldOption* option, const ZoketFormFieldOption* source);
void ZoketFormFieldOptionDestruct(ZoketFormFieldOption* option);

QEL_VECTOR_DECLARE(ZoketFormFieldOption)

struct ZoketFormField {
  ZoketFormFieldType type;
  QelString name;
  QelString value;
  QelUint size;
  QelUint maxlength;
  QelUint rows;
  QelUint cols;
  QelBool multiple;
  ZoketFormFieldTextWrapMode wrap;
  QelVector_ZoketFormFieldOption options;
};

// A single-line text field of size 1, at most 512 characters, 5 rows, 50
// columns, multiple selection on, no wrapping, no options.
ZoketFormField* ZoketFormFieldConstruct(ZoketFormField* field, QelAllocator* allocator);
ZoketFormField* ZoketFormFieldConstructCopy(ZoketFormField* field, const ZoketFormField* source);
// Null on failure, with the field partly assigned but whole.
ZoketFormField* ZoketFormFieldAssign(ZoketFormField* field, const ZoketFormField* source);
void ZoketFormFieldDestruct(ZoketFormField* field);

QEL_VECTOR_DECLARE(ZoketFormField)

// The script form: a constructed field from a JSON object, every member that
// is absent or of the wrong kind keeping its default (numbers read 0 and
// flags false when of the wrong kind). Null when memory runs out.
ZoketFormField* ZoketFormFieldConstructFromJson(ZoketFormField* field, const QelJson* object, QelAllocator* allocator);
// Sets the members of a constructed JSON object; "type" and "wrap" are left
// out for values outside their enumerations. False when memory runs out.
QelBool ZoketFormFieldToJson(const ZoketFormField* field, QelJson* object);
