#include "tests/codecs/allocation_hooks.h"

#if defined(GLIMVAR_ALLOCATION_HOOKS)
// The runtime's hooks (its allocator_interface.h, which GCC does not install): called on every
// allocation and release, and the size of a live allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void *,
                                                                           size_t),
                                                         void (*released)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);

std::atomic<size_t> largestAllocation{0};
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> mostLiveBytes{0};

namespace {

void NoteMost(std::atomic<size_t> &most, size_t size) {
  size_t seen = most.load();
  while (size > seen && !most.compare_exchange_weak(seen, size)) {
  }
}

void NoteAllocation(const volatile void *, size_t size) {
  NoteMost(largestAllocation, size);
  NoteMost(mostLiveBytes, liveBytes += size);
}

void NoteRelease(const volatile void *p) {
  if (p != nullptr)
    liveBytes -= __sanitizer_get_allocated_size(p);
}

} // namespace

bool InstallAllocationHooks() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
  return installed;
}
#endif
