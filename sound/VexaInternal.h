// Helpers the sources of the sound component family share; not part of its interface.
#pragma once

#include <cstdint>
#include <exception>

namespace vexa_internal {

// DSBUFFERDESC.dwSize as the family has always passed it (the record's size on its original platform).
inline constexpr uint32_t kBufferDescSize = 36;

// Runs Step; an exception it raises is kept in First (when none is kept yet) and not passed on,
// so that the steps after it still run.
template <class F>
void RunStep(std::exception_ptr& First, F&& Step) {
  try {
    Step();
  } catch (...) {
    if (!First) First = std::current_exception();
  }
}

}  // namespace vexa_internal
