// Memory for a document's bytes: the heap, or a mapping advised for huge pages.
#include "common/document_storage.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace lumivert {
namespace {

// Storage of at least this size gets a mapping of its own, aligned to and advised for huge
// pages of this size (x86-64 and most 64-bit systems use 2 MB).
constexpr std::size_t HugePageThreshold = 1 << 17;
constexpr std::size_t HugePage = std::size_t{1} << 21;

}  // namespace

void Unmap::operator()(void* mapping) const {
  ::munmap(mapping, size);
}

DocumentStorage::DocumentStorage(std::size_t capacity) : capacity_(capacity) {
  if (capacity >= HugePageThreshold) {
    // One huge page more than needed, so that the storage can start on a huge-page boundary.
    const std::size_t size = (capacity + 2 * HugePage - 1) / HugePage * HugePage;
    void* mapping =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
      mapping_ = std::unique_ptr<void, Unmap>(mapping, Unmap{size});
      const auto start =
          (reinterpret_cast<std::uintptr_t>(mapping) + HugePage - 1) & ~(HugePage - 1);
      data_ = reinterpret_cast<char*>(start);
      // Only advice: where the system has no huge pages the mapping works as it is. The last
      // huge page, which the storage fills only in part, is left to small pages: a huge one is
      // held whole as soon as a byte of it is written.
      ::madvise(data_, capacity / HugePage * HugePage, MADV_HUGEPAGE);
      return;
    }
  }
  heap_ = std::make_unique_for_overwrite<char[]>(capacity);
  data_ = heap_.get();
}

DocumentStorage::DocumentStorage(DocumentStorage&& other) noexcept
    : heap_(std::move(other.heap_)),
      mapping_(std::move(other.mapping_)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)) {}

DocumentStorage& DocumentStorage::operator=(DocumentStorage&& other) noexcept {
  heap_ = std::move(other.heap_);
  mapping_ = std::move(other.mapping_);
  data_ = std::exchange(other.data_, nullptr);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

}  // namespace lumivert
