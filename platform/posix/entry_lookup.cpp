#include "platform/entry_lookup.h"

#include <dlfcn.h>

namespace platform {

void* LookUpEntry(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}

}  // namespace platform
