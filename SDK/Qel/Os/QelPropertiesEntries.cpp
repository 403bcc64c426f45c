// Values by name: add, set, remove, get and merge, with the listeners'
// notifications. The workers expect the lock of the bag they are given to be
// held; public operations take it for their whole duration.
#include "Os/Private/QelPropertiesPrivate.h"
#include "Os/QelProperties.h"
#include "Os/QelTemporaryString.h"

#include <cstring>

namespace {

using qel::kPropertiesMaxLevel;
using PropertiesEntriesNode = QelOrderedMapNode_QelString__QelPropertyValue;
using Value = QelPropertyValue;

// How a change ended. Merge tells a refusal (read-only value, existing name,
// malformed name) from a failure.
enum class Outcome { kDone, kRefused, kNoMemory };

// ------------------------------------------------------------------ names

// The first '.' (with `indexes`, also '[') not preceded by a backslash, or
// `length` when there is none.
QelSizeT FindSeparator(const char* text, QelSizeT length, bool indexes) {
  for (QelSizeT i = 0; i < length; ++i) {
    const char c = text[i];
    if ((c == '.' || (indexes && c == '[')) && (i == 0 || text[i - 1] != '\\')) return i;
  }
  return length;
}

// Reads "<digits>]" at *position, leaving *position after the ']'. The value
// is checked before each digit so that it never exceeds 32 bits.
bool ReadIndex(const char* text, QelSizeT length, QelSizeT* position, QelUint* index) {
  QelSizeT i = *position;
  QelUint value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value >= 429496729u) return false;
    value = value * 10 + static_cast<QelUint>(text[i] - '0');
  }
  if (i == *position || i == length || text[i] != ']') return false;
  *position = i + 1;
  *index = value;
  return true;
}

// A look-up key over bytes of a longer text. The map compares keys by their
// counted bytes only; the view is never changed or destroyed.
QelString KeyView(const char* bytes, QelSizeT length) {
  return QelString{nullptr, const_cast<char*>(bytes), length, length};
}

PropertiesEntriesNode* Find(QelProperties* properties, const QelString* key) {
  PropertiesEntriesNode* node = QelOrderedMap_QelString__QelPropertyValueFind(&properties->entries, key);
  return node != QelOrderedMap_QelString__QelPropertyValueEnd(&properties->entries) ? node : nullptr;
}

// ------------------------------------------------------------ listeners

// The listeners of a bag as they were when taken: callbacks may add and
// remove listeners, and that affects later notifications only.
class ListenerSnapshot {
 public:
  ListenerSnapshot() { QelVector_QelPropertiesListenerConstructDefault(&listeners_, nullptr); }
  ~ListenerSnapshot() { QelVector_QelPropertiesListenerDestruct(&listeners_); }
  ListenerSnapshot(const ListenerSnapshot&) = delete;
  ListenerSnapshot& operator=(const ListenerSnapshot&) = delete;

  // An empty list costs no allocation.
  bool Take(QelProperties* properties) {
    qel::MutexLock lock(&properties->lock);
    return QelVector_QelPropertiesListenerConstructCopy(&listeners_, &properties->listeners) != nullptr;
  }

  void Call(QelProperties* properties, QelPropertiesEvent event, const QelString* name, const Value* a,
            const Value* b) const {
    for (const QelPropertiesListener* listener = listeners_.begin; listener != listeners_.end; ++listener) {
      if (listener->event == event && (listener->allNames || QelStringEqual(&listener->name, name))) {
        listener->callback(listener, properties, name, a, b);
      }
    }
  }

 private:
  QelVector_QelPropertiesListener listeners_;
};

// The two notifications of one change. When the listeners cannot be copied
// for Before, the change does not happen. When they cannot be copied for
// After, those copied for Before hear it: a listener told that a change
// begins is told that it ended.
class Notification {
 public:
  Notification(QelProperties* properties, const QelString* name) : properties_(properties), name_(name) {}

  bool Before(const Value* a, const Value* b) {
    if (!before_.Take(properties_)) return false;
    before_.Call(properties_, QEL_PROPERTIESEVENT_Before, name_, a, b);
    return true;
  }

  void After(const Value* a, const Value* b) {
    ListenerSnapshot after;
    (after.Take(properties_) ? after : before_).Call(properties_, QEL_PROPERTIESEVENT_After, name_, a, b);
  }

 private:
  QelProperties* properties_;
  const QelString* name_;
  ListenerSnapshot before_;
};

// ------------------------------------------------------------ add and set

// Adds a copy of the value under `part`, which the bag does not hold. The
// copy is taken first: a listener may change whatever the given value lives in.
Outcome AddLeaf(QelProperties* properties, const QelString* part, const Value* value) {
  Value copy;
  if (QelPropertyValueConstructCopy(&copy, value) == nullptr) return Outcome::kNoMemory;
  Outcome outcome = Outcome::kNoMemory;
  Notification notification(properties, part);
  if (notification.Before(nullptr, &copy)) {
    // A shallow pair: Insert copies both members.
    const QelPair_QelString__QelPropertyValue entry{*part, copy};
    const auto inserted = QelOrderedMap_QelString__QelPropertyValueInsert(&properties->entries, &entry);
    if (inserted.second) {
      notification.After(nullptr, &copy);
      outcome = Outcome::kDone;
    } else if (inserted.first != QelOrderedMap_QelString__QelPropertyValueEnd(&properties->entries)) {
      outcome = Outcome::kRefused;  // a Before listener added the name
    }
  }
  qel::DiscardPropertyValue(&copy);
  return outcome;
}

// Assigns the value over the stored one; `name` is the whole name as it
// reached this bag.
Outcome ReplaceLeaf(QelProperties* properties, const QelString* name, Value* stored, const Value* value) {
  Notification notification(properties, name);
  if (!notification.Before(stored, value)) return Outcome::kNoMemory;
  if (QelPropertyValueAssign(stored, value) == nullptr) {
    return stored->writable ? Outcome::kNoMemory : Outcome::kRefused;
  }
  notification.After(value, value);
  return Outcome::kDone;
}

Outcome SetValue(QelProperties* properties, const QelString* name, const Value* value, bool replace, QelUint level);

// Sets the rest of a name into a bag of our own (empty, or a copy of the bag
// stored under the first part) and hands it to `store` as a properties value.
// A nested bag thus changes by being assigned a changed copy of itself.
template <class Store>
Outcome SetThroughCopy(QelProperties* properties, const Value* stored, const QelString* rest, const Value* value,
                       bool replace, QelUint level, Store store) {
  QelProperties* nested = qel::NewProperties(QelPropertiesGetAllocator(properties));
  if (nested == nullptr) return Outcome::kNoMemory;
  Outcome outcome = Outcome::kNoMemory;
  if (stored == nullptr || stored->type != QEL_PROPERTYVALUETYPE_Properties ||
      QelPropertiesAssign(nested, stored->value.properties) != nullptr) {
    qel::MutexLock lock(&nested->lock);
    outcome = SetValue(nested, rest, value, replace, level + 1);
  }
  if (outcome != Outcome::kDone) {
    qel::DiscardProperties(nested);
    return outcome;
  }
  Value holder;
  qel::AdoptProperties(&holder, nested, true);
  outcome = store(&holder);
  qel::DiscardPropertyValue(&holder);
  return outcome;
}

// AddLeaf under the first `length` bytes of a name.
Outcome AddPart(QelProperties* properties, const char* text, QelSizeT length, const Value* value) {
  QelString part;
  if (QelStringConstructCStrLen(&part, text, length, QelPropertiesGetAllocator(properties)) == nullptr) {
    return Outcome::kNoMemory;
  }
  const Outcome outcome = AddLeaf(properties, &part, value);
  QelStringDestruct(&part);
  return outcome;
}

// Names are read as C text. Intermediate bags are created as needed; an
// intermediate value of another kind that is writable becomes a bag.
Outcome SetValue(QelProperties* properties, const QelString* name, const Value* value, bool replace, QelUint level) {
  const char* text = QelStringCStr(name);
  const QelSizeT length = std::strlen(text);
  if (length == 0 || level >= kPropertiesMaxLevel) return Outcome::kRefused;
  const QelSizeT separator = FindSeparator(text, length, false);
  if (separator == 0) return Outcome::kRefused;
  const QelString key = KeyView(text, separator);
  PropertiesEntriesNode* node = Find(properties, &key);
  Value* stored = node != nullptr ? &node->entry.second : nullptr;
  if (stored != nullptr && !stored->writable) return Outcome::kRefused;
  if (separator == length) {
    if (stored == nullptr) return AddPart(properties, text, separator, value);
    return replace ? ReplaceLeaf(properties, name, stored, value) : Outcome::kRefused;
  }
  QelString rest;
  if (QelStringConstructCStrLen(&rest, text + separator + 1, length - separator - 1,
                                QelPropertiesGetAllocator(properties)) == nullptr) {
    return Outcome::kNoMemory;
  }
  const Outcome outcome = SetThroughCopy(properties, stored, &rest, value, replace, level, [&](const Value* holder) {
    return stored == nullptr ? AddPart(properties, text, separator, holder)
                             : ReplaceLeaf(properties, name, stored, holder);
  });
  QelStringDestruct(&rest);
  return outcome;
}

QelBool SetLocked(QelProperties* properties, const QelString* name, const Value* value, bool replace) {
  qel::MutexLock lock(&properties->lock);
  return SetValue(properties, name, value, replace, 0) == Outcome::kDone;
}

// The C text forms copy the name with the bag's allocator: listeners receive
// it as a QelString.
template <class Use>
QelBool WithName(QelProperties* properties, const char* name, Use use) {
  return qel::WithTemporaryString(name, QelPropertiesGetAllocator(properties), QelBool{false}, use);
}

// ---------------------------------------------------------------- remove

// No level limit: every level consumes a part of the name.
// A removed bag is handed out in *removed, not destroyed: its destruction
// takes its own lock and those of the bags inside it, which must not nest
// inside the locks held here (one per level of the name and of the bag).
Outcome RemoveValue(QelProperties* properties, const QelString* name, QelProperties** removed) {
  const char* text = QelStringCStr(name);
  const QelSizeT length = std::strlen(text);
  if (length == 0) return Outcome::kRefused;
  const QelSizeT separator = FindSeparator(text, length, false);
  if (separator == 0) return Outcome::kRefused;
  const QelString key = KeyView(text, separator);
  PropertiesEntriesNode* node = Find(properties, &key);
  if (node == nullptr) return Outcome::kRefused;
  if (separator == length) {
    Notification notification(properties, name);
    if (!notification.Before(&node->entry.second, nullptr)) return Outcome::kNoMemory;
    // Looked up again: a listener may have removed it already.
    node = Find(properties, &key);
    if (node == nullptr) return Outcome::kRefused;
    if (node->entry.second.type == QEL_PROPERTYVALUETYPE_Properties) {
      *removed = qel::ReleaseProperties(&node->entry.second);
    }
    QelOrderedMap_QelString__QelPropertyValueEraseKey(&properties->entries, &key);
    notification.After(nullptr, nullptr);
    return Outcome::kDone;
  }
  if (node->entry.second.type != QEL_PROPERTYVALUETYPE_Properties) return Outcome::kRefused;
  QelProperties* nested = node->entry.second.value.properties;
  QelString rest;
  if (QelStringConstructCStrLen(&rest, text + separator + 1, length - separator - 1,
                                QelPropertiesGetAllocator(properties)) == nullptr) {
    return Outcome::kNoMemory;
  }
  Outcome outcome;
  {
    qel::MutexLock lock(&nested->lock);
    outcome = RemoveValue(nested, &rest, removed);
  }
  QelStringDestruct(&rest);
  return outcome;
}

// ------------------------------------------------------------------- get

// Also reads vector elements by index: "list[1]", "list[0].c".
Value* FindValue(QelProperties* properties, const char* text, QelSizeT length, QelUint level) {
  if (length == 0 || level >= kPropertiesMaxLevel) return nullptr;
  const QelSizeT separator = FindSeparator(text, length, true);
  if (separator == 0) return nullptr;
  QelSizeT end = separator;  // after the part and its index
  bool indexed = false;
  QelUint index = 0;
  if (separator < length && text[separator] == '[') {
    end = separator + 1;
    if (!ReadIndex(text, length, &end, &index) || (end < length && text[end] != '.')) return nullptr;
    indexed = true;
  }
  const QelString key = KeyView(text, separator);
  PropertiesEntriesNode* node = Find(properties, &key);
  if (node == nullptr) return nullptr;
  Value* found = &node->entry.second;
  if (indexed) {
    if (found->type != QEL_PROPERTYVALUETYPE_Vector || index >= QelVector_QelPropertyValueSize(&found->value.vector)) {
      return nullptr;
    }
    found = QelVector_QelPropertyValueAt(&found->value.vector, index);
  }
  if (end == length) return found;
  if (found->type != QEL_PROPERTYVALUETYPE_Properties) return nullptr;
  QelProperties* nested = found->value.properties;
  qel::MutexLock lock(&nested->lock);
  return FindValue(nested, text + end + 1, length - end - 1, level + 1);
}

const Value* GetLocked(QelProperties* properties, const char* name) {
  qel::MutexLock lock(&properties->lock);
  return FindValue(properties, name, std::strlen(name), 0);
}

// ----------------------------------------------------------------- merge

bool MergeValues(QelProperties* target, const QelProperties* source, QelUint level) {
  if (level >= kPropertiesMaxLevel) return false;
  const PropertiesEntriesNode* end = QelOrderedMap_QelString__QelPropertyValueEndConst(&source->entries);
  for (const PropertiesEntriesNode* node = QelOrderedMap_QelString__QelPropertyValueBeginConst(&source->entries);
       node != end; node = QelOrderedMap_QelString__QelPropertyValueNext(node)) {
    const QelString* name = &node->entry.first;
    const Value* from = &node->entry.second;
    Outcome outcome;
    if (from->type != QEL_PROPERTYVALUETYPE_Properties) {
      outcome = SetValue(target, name, from, true, 0);
    } else {
      // A nested bag merges into a copy of the target's own (or a new one).
      const PropertiesEntriesNode* held = Find(target, name);
      if (held != nullptr && !held->entry.second.writable) continue;
      const bool heldBag = held != nullptr && held->entry.second.type == QEL_PROPERTYVALUETYPE_Properties;
      QelProperties* nested = heldBag ? qel::NewPropertiesCopy(held->entry.second.value.properties)
                                      : qel::NewProperties(QelPropertiesGetAllocator(target));
      if (nested == nullptr) return false;
      bool merged;
      {
        qel::MutexLock lock(&nested->lock);
        merged = MergeValues(nested, from->value.properties, level + 1);
      }
      if (!merged) {
        qel::DiscardProperties(nested);
        return false;
      }
      Value holder;
      qel::AdoptProperties(&holder, nested, true);
      outcome = SetValue(target, name, &holder, true, 0);
      qel::DiscardPropertyValue(&holder);
    }
    // A read-only target value is left as it is; running out of memory ends the merge.
    if (outcome == Outcome::kNoMemory) return false;
  }
  return true;
}

}  // namespace

QelBool QelPropertiesAddValue(QelProperties* properties, const char* name, const QelPropertyValue* value) {
  return WithName(properties, name, [&](const QelString* copy) { return SetLocked(properties, copy, value, false); });
}

QelBool QelPropertiesAddValueStr(QelProperties* properties, const QelString* name, const QelPropertyValue* value) {
  return SetLocked(properties, name, value, false);
}

QelBool QelPropertiesSetValue(QelProperties* properties, const char* name, const QelPropertyValue* value) {
  return WithName(properties, name, [&](const QelString* copy) { return SetLocked(properties, copy, value, true); });
}

QelBool QelPropertiesSetValueStr(QelProperties* properties, const QelString* name, const QelPropertyValue* value) {
  return SetLocked(properties, name, value, true);
}

QelBool QelPropertiesRemoveValue(QelProperties* properties, const char* name) {
  return WithName(properties, name,
                  [&](const QelString* copy) { return QelPropertiesRemoveValueStr(properties, copy); });
}

QelBool QelPropertiesRemoveValueStr(QelProperties* properties, const QelString* name) {
  QelProperties* removed = nullptr;
  Outcome outcome;
  {
    qel::MutexLock lock(&properties->lock);
    outcome = RemoveValue(properties, name, &removed);
  }
  // No longer reachable through this bag: destroyed with none of its locks held.
  if (removed != nullptr) qel::DeleteProperties(removed);
  return outcome == Outcome::kDone;
}

// Look-ups need no copy of the name.
const QelPropertyValue* QelPropertiesGetValue(QelProperties* properties, const char* name) {
  return GetLocked(properties, name);
}

const QelPropertyValue* QelPropertiesGetValueStr(QelProperties* properties, const QelString* name) {
  return GetLocked(properties, QelStringCStr(name));
}

const QelPropertyValueType* QelPropertiesGetType(QelProperties* properties, const char* name) {
  const QelPropertyValue* value = GetLocked(properties, name);
  return value != nullptr ? &value->type : nullptr;
}

const QelPropertyValueType* QelPropertiesGetTypeStr(QelProperties* properties, const QelString* name) {
  return QelPropertiesGetType(properties, QelStringCStr(name));
}

QelProperties* QelPropertiesMerge(QelProperties* properties, const QelProperties* source) {
  qel::MutexLock lock(&properties->lock);
  return MergeValues(properties, source, 0) ? properties : nullptr;
}
