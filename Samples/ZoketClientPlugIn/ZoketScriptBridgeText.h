// Replies and event records with members written straight as text: a list of
// thousands (a roster, a page of search results) costs several times more as
// a value tree than as text. The tree holds a placeholder where such a member
// is set, set at the moment the member would be, so that the member keeps
// the place the object's placement rules give it; its writer then writes its
// value in the placeholder's place.
#pragma once

#include "Json/QelJson.h"
#include "Os/QelString.h"

struct ZoketScriptBridgeTextMember {
  const char* name;
  // Appends the member's JSON value; false when the output cannot grow.
  QelBool (*write)(const void* data, QelString* output);
  const void* data;
};

// Sets the placeholder of a text member into the tree.
QelBool ZoketScriptBridgeSetTextPlaceholder(QelJson* object, const char* name);

// Appends the object's text as QelJsonSerialize writes it, each top-level
// member named in `members` written by its writer. False, with the output as
// it was, when the output cannot grow or a writer fails.
QelBool ZoketScriptBridgeWriteObject(const QelJson* object, const ZoketScriptBridgeTextMember* members, QelSizeT count,
                                     QelString* output);
