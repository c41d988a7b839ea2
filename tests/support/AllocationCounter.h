#pragma once

#include <cstddef>

// Linking this library replaces the global operator new/delete of the test executable.
// While a counting scope is open, every allocation made by the same thread is counted.
namespace testsupport {

class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations (new, new[], malloc via operator new) made on this thread since the scope opened.
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasCounting;
};

// While open, every allocation made by the same thread fails (operator new
// throws std::bad_alloc, the nothrow forms return null), as memory running out would.
class AllocationFailureScope {
public:
    AllocationFailureScope();
    ~AllocationFailureScope();
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;

private:
    bool wasFailing;
};

} // namespace testsupport
