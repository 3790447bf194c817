// Replaces `new` for the whole program, which hides a mismatched `delete` from AddressSanitizer. That is why this is
// not among the equipment that every test program links.

#include "Allocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t total = 0;

void* allocate(std::size_t size) {
    total += size;
    return std::malloc(size);
}

} // namespace

std::size_t vorn::test::bytesAllocated() { return total; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { std::free(block); }
