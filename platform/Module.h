// Run-time loading of shared modules: load, look up an entry point, report the path, release.
#pragma once

#include <string>

using TModuleHandle = void*;

// The module file name of the decoder on this platform.
inline constexpr const char* kDecoderModuleName = "wuvorbis.so";

// Loads the module at Path, resolving every symbol now; nullptr on failure.
TModuleHandle LoadModule(const std::string& Path);
// The address of an exported symbol, or nullptr.
void* ModuleSymbol(TModuleHandle Handle, const char* Name);
// The loaded module's path as the loader knows it; empty when it reports none.
std::string ModulePath(TModuleHandle Handle);
void FreeModule(TModuleHandle Handle);
