/*
 * Replaces the global operator new and delete forms for the whole test program so that every block
 * comes from malloc. Each allocation adds the block's usable size to a running total, and the
 * highest total seen is kept as the peak. reset() records the current total as both base and peak,
 * and peakBytes() reports peak minus base.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* counted(std::size_t size) {
    // Asks for one byte when size is zero, so an empty request gets a real block instead of a null
    // that would throw.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    // Counting the usable size rather than the requested size matches what released subtracts, so
    // the total stays balanced.
    const std::size_t now = inUse += malloc_usable_size(block);
    // Raises the peak only while now is higher; a failed exchange reloads seen, so a higher peak
    // stored by another thread ends the loop. For example, with peak 100 and now 150, it stores
    // 150.
    for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    return block;
}

void released(void* block) {
    if (!block)
        return;
    inUse -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
// The nothrow forms are replaced too, so that every block the replaced deletes free came from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    released(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    released(block);
}
void operator delete(void* block) noexcept {
    released(block);
}
void operator delete[](void* block) noexcept {
    released(block);
}
// The sized forms ignore the size and subtract the usable size like the others.
void operator delete(void* block, std::size_t) noexcept {
    released(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    released(block);
}

namespace testing_support {

void AllocationCounter::reset() {
    base = inUse.load();
    peak = inUse.load();
}

std::size_t AllocationCounter::peakBytes() {
    return peak - base;
}

} // namespace testing_support
