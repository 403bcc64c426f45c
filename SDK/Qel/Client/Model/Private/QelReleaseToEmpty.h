// The payload conversions build generated handles step by step; when a step
// fails, the half-built handle is released and left empty, as the generated
// constructors leave a handle they could not fill, so that releasing it
// again does nothing.
#pragma once

namespace qel::model {

template <class Handle>
Handle* ReleaseToEmpty(Handle* handle, void (*release)(Handle*)) {
  release(handle);
  *handle = Handle{};
  return nullptr;
}

}  // namespace qel::model
