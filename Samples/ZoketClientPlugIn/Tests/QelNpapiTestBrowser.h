// The browser side of the plug-in interface for the shell's tests: counted
// memory that can refuse large requests, interned string identifiers and
// reference-counted scriptable objects, and `get` called as script calls it.
#pragma once

#include "Platform/QelPlatformNpapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace qel::test {

struct NpapiTestBrowser {
  static inline std::map<void*, std::size_t> blocks;
  static inline std::size_t refuseAbove = SIZE_MAX;
  static inline std::map<std::string, std::unique_ptr<std::string>> names;

  static void* MemAlloc(uint32_t size) {
    if (size > refuseAbove) return nullptr;
    void* block = std::malloc(size);
    blocks[block] = size;
    return block;
  }
  static void MemFree(void* block) {
    EXPECT_EQ(blocks.erase(block), 1u);
    std::free(block);
  }
  static NPIdentifier Identifier(const NPUTF8* name) {
    auto& interned = names[name];
    if (!interned) interned = std::make_unique<std::string>(name);
    return interned.get();
  }
  static NPObject* Create(NPP npp, NPClass* type) {
    NPObject* object = type->allocate(npp, type);
    object->_class = type;
    object->referenceCount = 1;
    return object;
  }
  static NPObject* Retain(NPObject* object) {
    ++object->referenceCount;
    return object;
  }
  static void Release(NPObject* object) {
    if (--object->referenceCount == 0) object->_class->deallocate(object);
  }
  static NPNetscapeFuncs Table() {
    NPNetscapeFuncs table{};
    table.size = sizeof table;
    table.memalloc = MemAlloc;
    table.memfree = MemFree;
    table.getstringidentifier = Identifier;
    table.createobject = Create;
    table.retainobject = Retain;
    table.releaseobject = Release;
    return table;
  }

  // Calls `get` on a scriptable object; the reply text, "(no reply)" or
  // "(false)".
  static std::string Get(NPObject* object, const std::string& request) {
    NPVariant argument{};
    argument.type = NPVariantType_String;
    argument.value.stringValue = {request.data(), static_cast<uint32_t>(request.size())};
    NPVariant result{};
    if (!object->_class->invoke(object, Identifier("get"), &argument, 1, &result)) return "(false)";
    if (result.type != NPVariantType_String) return "(no reply)";
    std::string reply(result.value.stringValue.UTF8Characters, result.value.stringValue.UTF8Length);
    EXPECT_EQ(result.value.stringValue.UTF8Characters[reply.size()], '\0');
    MemFree(const_cast<NPUTF8*>(result.value.stringValue.UTF8Characters));
    return reply;
  }
};

}  // namespace qel::test
