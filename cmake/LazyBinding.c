// The binder behind the stubs cmake/lazy_library.py writes: loads a library the first
// time one of its functions is called and fills that function's slot. Calls after that
// jump straight through the slot.

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("hidden"))) void* velmora_lazy_bind(const char* soname, void** handle, const char* name,
                                                              void** slot) {
    void* library = __atomic_load_n(handle, __ATOMIC_ACQUIRE);
    if (!library) {
        // Loaded as the dynamic loader would have at start: for good, and visible to
        // libraries loaded after it.
        library = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
        if (!library) {
            // A library missing at start would have stopped the program before main; now
            // the only honest course left is the same stop, with the loader's reason.
            const char* why = dlerror();
            fprintf(stderr, "velmora: cannot load %s: %s\n", soname, why ? why : "unknown error");
            abort();
        }
        __atomic_store_n(handle, library, __ATOMIC_RELEASE);
    }
    void* function = dlsym(library, name);
    if (!function) {
        fprintf(stderr, "velmora: %s has no function %s\n", soname, name);
        abort();
    }
    __atomic_store_n(slot, function, __ATOMIC_RELEASE);
    return function;
}
