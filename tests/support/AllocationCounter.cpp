/*
 * Replaces the global operator new and delete forms. Each new goes through one of two helpers that
 * count and can fail on demand, and each delete calls std::free. The scope classes set
 * thread-local flags and restore the previous values when they close, so scopes nest and other
 * threads are unaffected.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local bool failing = false;

void* countedAlloc(std::size_t size)
{
    // The count is taken before the failure check, so a forced failure still counts.
    if (counting)
        ++allocations;
    if (failing)
        throw std::bad_alloc();
    // malloc(0) may return null, which would be mistaken for running out of memory.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    if (failing)
        throw std::bad_alloc();
    std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc needs a size that is a multiple of the alignment. Size 10 with alignment 64
    // gives (10 + 63) / 64 * 64 = 64, and size 0 also gives 64.
    std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace testsupport {
AllocationScope::AllocationScope() : startCount(allocations), wasCounting(counting) { counting = true; }
AllocationScope::~AllocationScope() { counting = wasCounting; }
// Allocations made in nested scopes are included, because counting stays on until the outermost
// scope closes.
std::size_t AllocationScope::count() const { return allocations - startCount; }
AllocationFailureScope::AllocationFailureScope() : wasFailing(failing) { failing = true; }
AllocationFailureScope::~AllocationFailureScope() { failing = wasFailing; }
} // namespace testsupport

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
// free accepts memory from both malloc and aligned_alloc, so every delete form, sized or aligned,
// can use it and ignore the extra arguments.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
