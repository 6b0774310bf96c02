// SQLite's memory: database pages come from large regions the kernel may back with huge
// pages, so loading a big table into memory costs a few hundred page faults instead of
// tens of thousands. Everything else goes to malloc.

#include "dbf/sqlitememory.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr size_t kHeader = 16;                       // requested size + kind, keeps 16-byte alignment
constexpr size_t kRegionSize = size_t(32) << 20;     // aligned to its size: a slot finds its region
constexpr size_t kSlotSize = 65536 + 1024;           // a 64 KB database page with its bookkeeping
constexpr size_t kSlotMin = 32768;                   // smaller blocks go to malloc
constexpr size_t kFirstSlot = 4096;                  // region header before the slots
constexpr int kSlots = int((kRegionSize - kFirstSlot) / kSlotSize);
constexpr uint64_t kFromMalloc = 0x6d616c6cULL;
constexpr uint64_t kFromRegion = 0x72656769ULL;

struct Region {
    Region *prev = nullptr;
    Region *next = nullptr;
    void *freeSlot = nullptr;   // intrusive list of freed slots
    int used = 0;
    int fresh = 0;              // slots never handed out yet (from the top)
};

std::mutex regionMutex;
Region *regions = nullptr;

Region *newRegion()
{
    // Reserve twice the size and keep the aligned half.
    const size_t span = kRegionSize * 2;
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kRegionSize - 1) & ~(kRegionSize - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + span;
    if (end > aligned + kRegionSize)
        munmap(reinterpret_cast<void *>(aligned + kRegionSize), end - (aligned + kRegionSize));
    void *base = reinterpret_cast<void *>(aligned);
    madvise(base, kRegionSize, MADV_HUGEPAGE);
    Region *r = new (base) Region;
    r->next = regions;
    if (regions)
        regions->prev = r;
    regions = r;
    return r;
}

char *takeSlot()
{
    std::lock_guard<std::mutex> lock(regionMutex);
    Region *r = regions;
    while (r && r->freeSlot == nullptr && r->fresh >= kSlots)
        r = r->next;
    if (!r && !(r = newRegion()))
        return nullptr;
    char *slot;
    if (r->freeSlot) {
        slot = static_cast<char *>(r->freeSlot);
        std::memcpy(&r->freeSlot, slot, sizeof(void *));
    } else {
        slot = reinterpret_cast<char *>(r) + kFirstSlot + size_t(r->fresh++) * kSlotSize;
    }
    ++r->used;
    return slot;
}

void giveSlot(char *slot)
{
    std::lock_guard<std::mutex> lock(regionMutex);
    Region *r = reinterpret_cast<Region *>(reinterpret_cast<uintptr_t>(slot) & ~(kRegionSize - 1));
    if (--r->used == 0) {
        if (r->prev)
            r->prev->next = r->next;
        else
            regions = r->next;
        if (r->next)
            r->next->prev = r->prev;
        munmap(r, kRegionSize);
        return;
    }
    std::memcpy(slot, &r->freeSlot, sizeof(void *));
    r->freeSlot = slot;
}

bool fitsSlot(size_t n)
{
    return n >= kSlotMin && n + kHeader <= kSlotSize;
}

void *memMalloc(int n)
{
    if (n <= 0)
        return nullptr;
    const size_t size = size_t(n);
    char *block = nullptr;
    uint64_t kind = kFromMalloc;
    if (fitsSlot(size)) {
        block = takeSlot();
        kind = kFromRegion;
    }
    if (!block) {
        block = static_cast<char *>(std::malloc(size + kHeader));
        kind = kFromMalloc;
    }
    if (!block)
        return nullptr;
    const uint64_t header[2] = {uint64_t(size), kind};
    std::memcpy(block, header, sizeof header);
    return block + kHeader;
}

void memFree(void *p)
{
    if (!p)
        return;
    char *block = static_cast<char *>(p) - kHeader;
    uint64_t header[2];
    std::memcpy(header, block, sizeof header);
    if (header[1] == kFromRegion)
        giveSlot(block);
    else
        std::free(block);
}

int memSize(void *p)
{
    if (!p)
        return 0;
    uint64_t size;
    std::memcpy(&size, static_cast<char *>(p) - kHeader, sizeof size);
    return int(size);
}

void *memRealloc(void *p, int n)
{
    if (!p)
        return memMalloc(n);
    char *block = static_cast<char *>(p) - kHeader;
    uint64_t header[2];
    std::memcpy(header, block, sizeof header);
    if (header[1] == kFromMalloc && n > 0 && !fitsSlot(size_t(n))) {
        char *grown = static_cast<char *>(std::realloc(block, size_t(n) + kHeader));
        if (!grown)
            return nullptr;
        header[0] = uint64_t(n);
        std::memcpy(grown, header, sizeof header);
        return grown + kHeader;
    }
    void *moved = memMalloc(n);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, size_t(std::min<uint64_t>(header[0], uint64_t(n))));
    memFree(p);
    return moved;
}

int memRoundup(int n)
{
    return (n + 7) & ~7;
}

int memInit(void *)
{
    return SQLITE_OK;
}

void memShutdown(void *) {}

}  // namespace

bool installSqliteMemory()
{
    static const sqlite3_mem_methods methods = {memMalloc, memFree,   memRealloc, memSize,
                                                memRoundup, memInit, memShutdown, nullptr};
    // Refused once SQLite is in use; its own allocator then stays, which only costs speed.
    static const bool installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    return installed;
}

int sqliteMemoryRegions()
{
    std::lock_guard<std::mutex> lock(regionMutex);
    int count = 0;
    for (const Region *r = regions; r; r = r->next)
        ++count;
    return count;
}

}  // namespace platform
