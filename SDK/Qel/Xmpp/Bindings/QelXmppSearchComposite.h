// Operations over several of the search query's records. The constructors
// build a query or its content around a given choice, and a choice of
// search fields with none set. The setters reach through the records: the
// plain fields and the form of a choice that holds the search fields, and
// the paging set of a query or its content; each makes every record on its
// way its own (a record shared with another handle is never changed) and
// fails, changing nothing, when that or the choice's member does not allow
// it.
#pragma once

#include "Xmpp/Bindings/QelXmppSearch.h"

QelXmppSearchQuery* QelXmppSearchQueryConstruct(QelXmppSearchQuery* x, const QelXmppSearchQueryChoice* choice,
                                                QelAllocator* allocator);
QelXmppSearchQueryContent* QelXmppSearchQueryContentConstruct(QelXmppSearchQueryContent* x,
                                                              const QelXmppSearchQueryChoice* choice,
                                                              QelAllocator* allocator);
QelXmppSearchQueryChoice* QelXmppSearchQueryChoiceConstructFields(QelXmppSearchQueryChoice* x, QelAllocator* allocator);

QelString* QelXmppSearchQueryChoiceSetInstructionsCStr(QelXmppSearchQueryChoice* x, const char* value);
QelString* QelXmppSearchQueryChoiceSetFirstCStr(QelXmppSearchQueryChoice* x, const char* value);
QelString* QelXmppSearchQueryChoiceSetLastCStr(QelXmppSearchQueryChoice* x, const char* value);
QelString* QelXmppSearchQueryChoiceSetNickCStr(QelXmppSearchQueryChoice* x, const char* value);
QelString* QelXmppSearchQueryChoiceSetEmailCStr(QelXmppSearchQueryChoice* x, const char* value);
QelXmppDataElement* QelXmppSearchQueryChoiceSetX(QelXmppSearchQueryChoice* x, const QelXmppDataElement* value);

QelXmppResultSetManagementSet* QelXmppSearchQueryContentSetSet(QelXmppSearchQueryContent* x,
                                                               const QelXmppResultSetManagementSet* value);
QelXmppResultSetManagementSet* QelXmppSearchQuerySetSet(QelXmppSearchQuery* x,
                                                        const QelXmppResultSetManagementSet* value);
