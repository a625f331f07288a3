// Module loading over dlopen.
#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

// Thin wrappers over the dynamic loader that accept a null handle throughout: lookup then gives
// null, the path comes back empty and release does nothing, so callers can pass on a failed load.
TModuleHandle LoadModule(const std::string& Path) {
  return ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(TModuleHandle Handle, const char* Name) {
  return Handle ? ::dlsym(Handle, Name) : nullptr;
}

std::string ModulePath(TModuleHandle Handle) {
  link_map* map = nullptr;
  if (!Handle || ::dlinfo(Handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

void FreeModule(TModuleHandle Handle) {
  if (Handle) ::dlclose(Handle);
}
