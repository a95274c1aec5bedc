// Where the batch form puts its pages, and how it knows its own.
#include "program/output_tree.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "common/generator.h"

namespace lumivert {
namespace {

// How many folders of the chain an OutputFolders holds open, the deepest ones: enough for any
// usual tree, few enough that a thousand workers stay within the usual limit of open files.
constexpr std::size_t HeldOpen = 16;

// A folder entered only to work in: no read permission needed, and never a link.
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// How much of an existing file is read to find a generator line.
constexpr std::size_t GeneratorWindow = 4096;

// FNV-1a over the options, each value preceded by its length so that no two lists of values
// run together into the same bytes.
class Digest {
 public:
  void add(std::string_view bytes) {
    add_number(bytes.size());
    for (const char c : bytes) mix(static_cast<unsigned char>(c));
  }
  void add_number(std::uint64_t number) {
    for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(number >> (8 * i)));
  }
  void add_flag(bool flag) { mix(flag ? 1 : 0); }
  std::string hex() const {
    constexpr std::string_view Digits = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(Digits[(hash_ >> shift) & 0xF]);
    return out;
  }

 private:
  void mix(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 0x100000001b3ULL;
  }
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

bool has_generator_line(int fd) {
  std::array<char, GeneratorWindow> bytes{};
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got =
        ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  const std::string_view start(bytes.data(), have);
  return start.find(ClassicGeneratorLine) != std::string_view::npos ||
         start.find(ModernGeneratorStart) != std::string_view::npos;
}

}  // namespace

// Every field of PageOptions that shapes a page.
std::string options_digest(const PageOptions& options) {
  Digest digest;
  digest.add(ProgramVersion);
  digest.add_flag(options.html5());
  digest.add_flag(options.mail);
  digest.add_flag(options.smart_anchors);
  digest.add_flag(options.address_section);
  digest.add_flag(options.force_cp850);
  digest.add_flag(options.force_cp866);
  digest.add_flag(options.forced_code_page.has_value());
  digest.add_number(static_cast<std::uint64_t>(options.forced_code_page.value_or(0)));
  digest.add(options.forced_charset);
  digest.add_flag(options.title.has_value());
  digest.add(options.title.value_or(""));
  digest.add_number(options.css.size());
  for (const std::string& address : options.css) digest.add(address);
  digest.add(options.lang);
  digest.add_flag(options.fragment);
  digest.add_flag(options.no_style);
  digest.add_flag(options.toc);
  digest.add(options.body_line);
  digest.add(options.closing_line);
  return digest.hex();
}

Descriptor make_output_root(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return Descriptor();
  Descriptor root(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root) return root;
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  }
  ::mkdir(path.c_str(), 0777);
  return Descriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

OutputFolders::OutputFolders(int root, std::string root_name)
    : root_(root), root_name_(std::move(root_name)) {}

std::string OutputFolders::shown(std::size_t levels) const {
  std::string name = root_name_;
  for (std::size_t i = 0; i < levels; ++i) {
    if (i > 0) name.push_back('/');
    name.append(chain_[i].name);
  }
  return name;
}

bool OutputFolders::open_level(std::size_t level, bool make) {
  const int parent = level == 0 ? root_ : chain_[level - 1].fd.get();
  const char* name = chain_[level].name.c_str();
  Descriptor fd(::openat(parent, name, FolderFlags));
  if (!fd && errno == ENOENT && make) {
    ::mkdirat(parent, name, 0777);
    fd = Descriptor(::openat(parent, name, FolderFlags));
  }
  if (!fd) return false;
  chain_[level].fd = std::move(fd);
  while (level + 1 - first_open_ > HeldOpen) chain_[first_open_++].fd = Descriptor();
  return true;
}

PageFolder OutputFolders::enter(std::string_view folder) {
  PageFolder result;
  if (root_ < 0) return result;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= folder.size();) {
    std::size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view part = folder.substr(start, end - start);
    if (part == "..") return result;  // no page goes above the root
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  // The folders this page shares with the last one stay open; the others are closed.
  std::size_t kept = 0;
  while (kept < chain_.size() && kept < parts.size() && chain_[kept].name == parts[kept]) ++kept;
  chain_.resize(kept);
  if (first_open_ >= kept && kept > 0) {
    // The deepest kept folder was let go: open the kept ones again from the root.
    first_open_ = 0;
    for (std::size_t level = 0; level < kept; ++level) {
      if (!open_level(level, false)) {
        chain_.resize(level);
        first_open_ = std::min(first_open_, level);
        break;
      }
    }
  }
  if (chain_.empty()) first_open_ = 0;
  for (std::size_t level = chain_.size(); level < parts.size(); ++level) {
    chain_.push_back(Level{std::string(parts[level]), Descriptor()});
    if (!open_level(level, true)) {
      struct stat info {};
      const int parent = level == 0 ? root_ : chain_[level - 1].fd.get();
      if (::fstatat(parent, chain_[level].name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        result.link = shown(level + 1);
      }
      chain_.pop_back();
      return result;
    }
  }
  result.fd = chain_.empty() ? root_ : chain_.back().fd.get();
  return result;
}

ExistingPage look_at_page(int folder, const std::string& name) {
  ExistingPage page;
  if (::fstatat(folder, name.c_str(), &page.info, AT_SYMLINK_NOFOLLOW) != 0) {
    page.kind = errno == ENOENT ? ExistingPage::Kind::Missing : ExistingPage::Kind::Unreadable;
    return page;
  }
  if (S_ISLNK(page.info.st_mode)) {
    page.kind = ExistingPage::Kind::Link;
    return page;
  }
  if (!S_ISREG(page.info.st_mode)) {
    page.kind = ExistingPage::Kind::Other;
    return page;
  }
  const Descriptor fd(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    page.kind = ExistingPage::Kind::Unreadable;
    return page;
  }
  if (::fstat(fd.get(), &page.info) != 0 || !S_ISREG(page.info.st_mode)) {
    page.kind = ExistingPage::Kind::Other;
    return page;
  }
  page.kind = ExistingPage::Kind::Regular;
  const std::string page_mark(PageMark);
  const std::string options_mark(OptionsMark);
  page.ours = ::fgetxattr(fd.get(), page_mark.c_str(), nullptr, 0) >= 0;
  std::array<char, 64> recorded{};
  const ssize_t length =
      ::fgetxattr(fd.get(), options_mark.c_str(), recorded.data(), recorded.size());
  if (length > 0) page.options.assign(recorded.data(), static_cast<std::size_t>(length));
  if (!page.ours) page.ours = has_generator_line(fd.get());
  return page;
}

}  // namespace lumivert
