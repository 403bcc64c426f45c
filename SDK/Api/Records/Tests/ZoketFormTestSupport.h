// What the tests of the records and their JSON forms share: copies under
// refused memory, a form's text, a record read from text, the member names
// of an object in written order, the order the JSON writer gives members set
// in a table's order, and an independent strict parser's view of a text.
#pragma once

#include "Json/QelJsonValue.h"
#include "Os/QelString.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace zoket::test {

// Assigns `source` over a record built empty with an allocator that refuses
// each request in turn, then copies the result: whatever is refused, every
// block comes back (the allocator checks that after each run).
template <class T>
void ExpectRefusalsBalance(const T* source, T* (*empty)(T*, QelAllocator*), T* (*assign)(T*, const T*),
                           T* (*copy)(T*, const T*), void (*destruct)(T*)) {
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    T target, again;
    empty(&target, refusing);
    if (assign(&target, source) != nullptr && copy(&again, &target) != nullptr) destruct(&again);
    destruct(&target);
  });
}

// The text of an object that `write` filled.
template <class Write>
std::string FormText(Write write, QelAllocator* allocator) {
  QelJson object;
  QelJsonConstructObject(&object, allocator);
  write(&object);
  QelString text;
  QelStringConstructDefault(&text, allocator);
  EXPECT_TRUE(QelJsonSerialize(&object, &text));
  std::string result(QelStringCStr(&text), QelStringLength(&text));
  QelStringDestruct(&text);
  QelJsonDestruct(&object);
  return result;
}

// Parses `text` (which must parse) and hands the value to `read`.
template <class Read>
void ReadText(const std::string& text, Read read, QelAllocator* allocator) {
  QelJson value;
  ASSERT_NE(nullptr, QelJsonConstruct(&value, text.c_str(), allocator)) << text;
  read(&value);
  QelJsonDestruct(&value);
}

// The member names of the outermost object, in written order.
inline std::string RootKeys(const std::string& text) {
  std::string keys, current;
  int depth = 0;
  bool inString = false, isKey = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        current += text[++i];
      } else if (c == '"') {
        inString = false;
        if (isKey) keys += (keys.empty() ? "" : ",") + current;
      } else {
        current += c;
      }
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c == '"') {
      inString = true;
      current.clear();
      const char before = text[i - 1];
      isKey = depth == 1 && (before == '{' || before == ',');
    }
  }
  return keys;
}

// The written order of members set in the order of `names`: a form whose
// writer sets its table's members in the table's order comes out so.
inline std::string PlacedOrder(std::initializer_list<const char*> names, QelAllocator* allocator) {
  return RootKeys(FormText(
      [&](QelJson* object) {
        for (const char* name : names) QelJsonObjectSetNull(object, name);
      },
      allocator));
}

// What python3's strict json module prints for `script` run over the text
// (as `d`).
inline std::string Python(const std::string& text, const std::string& script) {
  char path[] = "/tmp/zoket-form-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  const std::string command = std::string(
                                  "/usr/bin/python3 -c \"import json,sys\n"
                                  "def strict(c): raise ValueError(c)\n"
                                  "d=json.load(open(sys.argv[1],encoding='utf-8'),parse_constant=strict)\n") +
                              script + "\" " + path;
  FILE* python = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, python);
  std::string output;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, python)) output.append(chunk, n);
  EXPECT_EQ(0, pclose(python));
  unlink(path);
  return output;
}

}  // namespace zoket::test
