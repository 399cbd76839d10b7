#pragma once
#include <dlfcn.h>

// The C library's own function of that name, for a stand-in of the test's to pass a call on to.
template <class Function>
Function NextSymbol(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
