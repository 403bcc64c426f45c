// The browser functions of the host.
#include "QelPlugInHostBrowser.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace {

std::unordered_map<void*, std::size_t> blocks;
std::size_t bytes = 0;
std::map<std::string, std::unique_ptr<std::string>> identifiers;
std::set<NPObject*> objects;

void* MemAlloc(uint32_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) return nullptr;
  blocks[block] = size;
  bytes += size;
  return block;
}

void MemFree(void* block) {
  const auto found = blocks.find(block);
  if (found == blocks.end()) {
    std::fprintf(stderr, "PlugInHost: the plug-in freed a block it was not given\n");
    std::abort();
  }
  bytes -= found->second;
  blocks.erase(found);
  std::free(block);
}

// Identifiers are the addresses of interned names.
NPIdentifier GetStringIdentifier(const NPUTF8* name) {
  auto& interned = identifiers[name];
  if (!interned) interned = std::make_unique<std::string>(name);
  return interned.get();
}

NPObject* CreateObject(NPP npp, NPClass* aClass) {
  NPObject* object =
      aClass->allocate != nullptr ? aClass->allocate(npp, aClass) : static_cast<NPObject*>(MemAlloc(sizeof(NPObject)));
  if (object == nullptr) return nullptr;
  object->_class = aClass;
  object->referenceCount = 1;
  objects.insert(object);
  return object;
}

NPObject* RetainObject(NPObject* object) {
  if (object != nullptr) ++object->referenceCount;
  return object;
}

void ReleaseObject(NPObject* object) {
  if (object == nullptr || --object->referenceCount != 0) return;
  objects.erase(object);
  if (object->_class->deallocate != nullptr) {
    object->_class->deallocate(object);
  } else {
    MemFree(object);
  }
}

}  // namespace

namespace qel::host {

NPNetscapeFuncs* BrowserFunctions() {
  static NPNetscapeFuncs table = [] {
    NPNetscapeFuncs functions{};
    functions.size = sizeof(NPNetscapeFuncs);
    functions.version = 27;
    functions.memalloc = MemAlloc;
    functions.memfree = MemFree;
    functions.getstringidentifier = GetStringIdentifier;
    functions.createobject = CreateObject;
    functions.retainobject = RetainObject;
    functions.releaseobject = ReleaseObject;
    return functions;
  }();
  return &table;
}

std::size_t OutstandingBlocks() { return blocks.size(); }

std::size_t OutstandingBytes() { return bytes; }

std::size_t LiveObjects() { return objects.size(); }

}  // namespace qel::host
