// Merging a contact into the stored one of the same id. Every step leaves
// both records holding the same value: a given value that is set wins, else
// the stored one is copied back into the given record, so the caller can
// notify its listeners with the record it passed in.
#include "Session/QelUserMap.h"

namespace {

void MergeText(QelString* stored, QelString* given) {
  if (!QelStringIsEmpty(given)) {
    QelStringAssign(stored, given);
  } else {
    QelStringAssign(given, stored);
  }
}

void MergeAddresses(QelVector_QelContactTypedValue* stored, QelVector_QelContactTypedValue* given) {
  if (QelVector_QelContactTypedValueIsEmpty(given)) {
    QelVector_QelContactTypedValueAssign(given, stored);
  } else {
    QelVector_QelContactTypedValueAssign(stored, given);
  }
}

void MergeGroups(QelVector_QelString* stored, QelVector_QelString* given) {
  if (QelVector_QelStringIsEmpty(given)) {
    QelVector_QelStringAssign(given, stored);
  } else {
    QelVector_QelStringAssign(stored, given);
  }
}

// The state that carries a tentative flag: an assumed value (from the roster
// alone) does not override a confirmed one, and a confirmed "awaiting
// approval" survives an assumed change.
void MergeTentativeState(QelContact* stored, QelContact* given) {
  if (given->hasPublicationState) {
    if (!given->publicationStateTentative) {
      stored->publicationState = given->publicationState;
      stored->hasPublicationState = true;
      stored->publicationStateTentative = false;
    } else if (!stored->hasPublicationState) {
      stored->publicationState = given->publicationState;
      stored->hasPublicationState = true;
      stored->publicationStateTentative = true;
    } else if (!stored->publicationStateTentative) {
      if (stored->publicationState == QEL_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval) {
        given->publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval;
        given->publicationStateTentative = false;
      } else {
        stored->publicationState = given->publicationState;
        stored->publicationStateTentative = true;
      }
    }
  } else if (stored->hasPublicationState) {
    given->publicationState = stored->publicationState;
    given->hasPublicationState = true;
    given->publicationStateTentative = stored->publicationStateTentative;
  }
}

void MergeState(QelContact* stored, QelContact* given) {
  if (given->hasSubscriptionState) {
    stored->subscriptionState = given->subscriptionState;
    stored->hasSubscriptionState = true;
  } else if (stored->hasSubscriptionState) {
    given->subscriptionState = stored->subscriptionState;
    given->hasSubscriptionState = true;
  }
}

void MergeLastText(QelString* stored, QelString* given) {
  if (!QelStringIsEmpty(given)) {
    QelStringAssign(stored, given);
  } else if (!QelStringIsEmpty(stored)) {
    QelStringAssign(given, stored);
  }
}

}  // namespace

void QelUserMapMerge(QelUserMap* map, QelContact* contact) {
  const QelUserMapInsertResult inserted = QelUserMapInsert(map, contact);
  if (inserted.second || inserted.first == QelUserMapEnd(map)) return;
  QelContact* stored = &inserted.first->contact;
  MergeText(&stored->name, &contact->name);
  MergeText(&stored->handle, &contact->handle);
  MergeText(&stored->nickname, &contact->nickname);
  MergeAddresses(&stored->emails, &contact->emails);
  MergeAddresses(&stored->telephones, &contact->telephones);
  MergeGroups(&stored->groups, &contact->groups);
  QelContactMergePresences(stored, contact);
  MergeTentativeState(stored, contact);
  MergeState(stored, contact);
  MergeLastText(&stored->photo, &contact->photo);
}
