// The frames of the schema-driven reader: one for each descriptor it is
// inside (the particle it matched, the group it is walking, the type whose
// value it builds, the attribute set and attribute it converts). Each frame
// holds the value its descriptor's create callback made when it was pushed;
// popping a frame normally hands that value to the frame below.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Xml/QelXsdParser.h"

enum : QelUint {
  QEL_XSDFRAME_Particle = 0,
  QEL_XSDFRAME_Choice = 1,
  QEL_XSDFRAME_Sequence = 2,
  QEL_XSDFRAME_All = 3,
  QEL_XSDFRAME_ComplexType = 4,
  QEL_XSDFRAME_SimpleType = 5,
  QEL_XSDFRAME_AttributeSet = 6,
  QEL_XSDFRAME_Attribute = 7,
};

struct QelXsdStackFrame {
  QelUint kind;
  void* value;
  QelXsdParser* parser;
  QelAllocator* allocator;
  // QelXsdParticle, QelXsdModelGroup, QelXsdType, QelXsdAttributeSet or
  // QelXsdAttributeUse, by kind.
  const void* descriptor;

  // Particle: the record of the current occurrence (element particles), the
  // occurrences so far, whether one has started and not ended, and whether
  // this is a streamed element's frame. Complex type: count is the contents
  // delivered.
  QelXsdParserElement* element;
  QelUint count;
  QelBool open;
  QelBool streamed;
  // Choice: a member was tried already.
  QelBool chosen;
  // Sequence: the next member to try.
  QelUint position;
  // All: occurrences per member and the member being read.
  QelUint* memberCounts;
  QelUint memberCount;
  QelUint memberIndex;
  // Complex type: 0 new, 1 attributes done, 2 base done, 3 content; the
  // declared element name and its start callback.
  QelUint phase;
  const char* elementName;
  QelXsdParserStartCallback startCallback;
  // Simple type: the text so far, kept elements open inside it, and whether
  // the frame captures an element for a wildcard.
  QelString text;
  QelUint depth;
  QelBool wildcardCapture;
  // The reader's list of popped frames kept for reuse.
  QelXsdStackFrame* nextSpare;
};
