// The XML module: a bounded push tokenizer for XML from peers, the
// descriptor records through which generated bindings describe their
// schemas, the schema-driven reader that builds binding values from XML, the
// built-in simple types, the writer primitives of generated serializers, and
// the preparation of XMPP address parts, and the runtime that every generated
// binding's names call (QelXsdGen.h).
#pragma once

#include "Xml/QelStringPrep.h"
#include "Xml/QelXmlModule.h"
#include "Xml/QelXmlParser.h"
#include "Xml/QelXsdDescriptors.h"
#include "Xml/QelXsdGen.h"
#include "Xml/QelXsdParser.h"
#include "Xml/QelXsdParserFlags.h"
#include "Xml/QelXsdSimpleTypes.h"
#include "Xml/QelXsdStackFrame.h"
#include "Xml/QelXsdWriter.h"
