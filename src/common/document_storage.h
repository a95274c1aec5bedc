// Memory for a document's bytes.
#pragma once

#include <cstddef>
#include <memory>

namespace lumivert {

// Unmaps a mapping of size bytes.
struct Unmap {
  std::size_t size = 0;
  void operator()(void* mapping) const;
};

// Memory for a document's bytes, never cleared before bytes are read into it. A large document
// gets a mapping of its own that asks for huge pages: on some machines, filling 8 MB of fresh
// 4 KB pages one fault at a time costs more than converting them.
class DocumentStorage {
 public:
  DocumentStorage() = default;
  explicit DocumentStorage(std::size_t capacity);
  DocumentStorage(DocumentStorage&& other) noexcept;
  DocumentStorage& operator=(DocumentStorage&& other) noexcept;

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<char[]> heap_;
  std::unique_ptr<void, Unmap> mapping_;
  char* data_ = nullptr;  // in heap_ or in mapping_
  std::size_t capacity_ = 0;
};

}  // namespace lumivert
