// The batch form: the walk, a bounded queue of names, the workers, progress and the summary.
#include "program/batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/number.h"
#include "common/page_name.h"
#include "program/batch_file.h"
#include "program/console.h"
#include "program/convert_file.h"
#include "program/index_page.h"
#include "program/input_file.h"
#include "program/output_tree.h"
#include "program/page_names.h"
#include "program/selection.h"

namespace lumivert {
namespace {

using Clock = std::chrono::steady_clock;

// Names waiting in the queue for each worker: enough that a worker never waits for the walk,
// few enough that a walk of a million files holds only a handful of names.
constexpr std::size_t NamesPerWorker = 4;

// How often a thread waiting for something also looks for an interruption.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// The progress line is drawn again at most this often.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// Back to the line's start and wipe it: the progress line is redrawn, or gives way to a message.
constexpr std::string_view ClearLine = "\r\x1b[K";

// --- Interruption ---

// The signals that end a batch run: the user's, the system's, and the terminal's going away.
constexpr std::array<int, 3> EndingSignals = {SIGINT, SIGTERM, SIGHUP};

// Set by SIGINT, SIGTERM and SIGHUP. A signal handler reaches nothing but a global, and may touch
// only a lock-free atomic: this is the one mutable global of the program.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void note_interruption(int) {
  interrupted.store(true);
}

// While it lives, the ending signals only set the flag: no new file is started, the files being
// converted are finished, and the run ends with 130. Without SA_RESTART, a wait of the main
// thread returns at once.
class InterruptionWatch {
 public:
  InterruptionWatch() {
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = note_interruption;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
      ::sigaction(EndingSignals[i], &action, &old_[i]);
    }
  }
  ~InterruptionWatch() {
    for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
      ::sigaction(EndingSignals[i], &old_[i], nullptr);
    }
  }
  InterruptionWatch(const InterruptionWatch&) = delete;
  InterruptionWatch& operator=(const InterruptionWatch&) = delete;

 private:
  std::array<struct sigaction, EndingSignals.size()> old_{};
};

// Threads started while it lives never take the ending signals: the main thread does, so its
// waits end, and a worker's writes are never cut short.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : EndingSignals) sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_{};
};

// --- The queue of names ---

struct Job {
  std::string input;
  std::string page;
  std::string root;  // with --index: the folder whose index reaches the page
  FoundInput found;  // so that the file opened is the one found
};

// Names waiting for a worker, a few per worker: the walk waits for room, so memory never grows
// with the number of files. A full queue wakes the walk again only once it is down to half, so
// the walk queues names in runs rather than one name per file taken, and each wake-up is given
// after the lock is let go, so the thread woken does not wait for it at once.
class JobQueue {
 public:
  explicit JobQueue(std::size_t capacity) : capacity_(capacity) {}

  // Waits for room; false when the run is interrupted meanwhile.
  bool push(Job job) {
    std::unique_lock lock(mutex_);
    while (jobs_.size() >= capacity_) {
      if (interrupted.load()) return false;
      has_room_.wait_for(lock, PollInterval);
    }
    jobs_.push_back(std::move(job));
    lock.unlock();
    has_job_.notify_one();
    return true;
  }

  // The next name; nullopt once the queue is closed and empty, or the run is interrupted.
  std::optional<Job> pop() {
    std::unique_lock lock(mutex_);
    while (jobs_.empty() && !closed_) has_job_.wait(lock);
    if (jobs_.empty() || interrupted.load()) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool refill = jobs_.size() <= capacity_ / 2;
    lock.unlock();
    if (refill) has_room_.notify_one();
    return job;
  }

  // No more names come: the workers finish what is queued and stop.
  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    has_job_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable has_job_;
  std::condition_variable has_room_;
  std::deque<Job> jobs_;
  std::size_t capacity_;
  bool closed_ = false;
};

// --- What the threads share ---

struct Tally {
  std::atomic<std::uint64_t> found{0};  // inputs found so far
  std::atomic<std::uint64_t> converted{0};
  std::atomic<std::uint64_t> up_to_date{0};
  std::atomic<std::uint64_t> skipped{0};  // not text, or an HTML page a walk met
  std::atomic<std::uint64_t> failed{0};
  std::atomic<std::uint64_t> bytes{0};  // of the inputs done
  std::atomic<bool> walk_done{false};
};

// Where pages go and which names are checked against the run's, decided from the command line.
struct Layout {
  // With --output-dir and more than one named input (or --files-from), each named folder's
  // pages go below DIR/NAME, NAME the folder's last component; else below DIR itself.
  bool named_subfolders = false;
  // The names of the pages are kept for the run (RunPages), as inputs named one by one may meet
  // other pages: the command line names a file, or --files-from is given.
  bool run_pages = false;
  // Walked pages are kept among the run's too: without --output-dir, they lie beside their
  // inputs, where a named file's page may go. Under --output-dir a named file's page lies in DIR
  // itself, and a walk's only below a folder of DIR the run keeps.
  bool walked_pages = false;
};

struct Batch {
  Batch(const RunOptions& run_options, std::size_t capacity)
      : options(run_options),
        selection(run_options.includes),
        writing{run_options.page, run_options.update, run_options.force,
                options_digest(run_options.page)},
        queue(capacity) {}

  const RunOptions& options;
  Selection selection;
  Layout layout;
  RunPages pages;  // used by the walk's thread alone
  // With --index, the folder whose index reaches the pages being offered: the output folder, or
  // beside the inputs the named folder or a named file's own folder (the walk's thread alone).
  std::string index_root;
  BatchPages writing;  // what every page written shares
  // With --output-dir: the output folder, open (empty when it cannot be made), and what it is,
  // so the walk passes over it when it lies among the inputs.
  Descriptor output_root;
  std::optional<FileId> output_root_id;
  JobQueue queue;
  Tally tally;
  IndexPages index;  // with --index: what the index pages list
  // Standard error: every message is one whole line written under this lock; a progress line on
  // the screen is wiped first and drawn again at its next update.
  std::mutex errors;
  bool progress_drawn = false;
  // The progress thread sleeps here between updates.
  std::mutex progress_mutex;
  std::condition_variable progress_wake;
  bool finished = false;
};

void write_line(Batch& batch, std::string_view line) {
  const std::lock_guard lock(batch.errors);
  if (batch.progress_drawn) std::fwrite(ClearLine.data(), 1, ClearLine.size(), stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// A line that names the input and joins the messages its conversion gave:
// "notes.txt: ERROR in opening output file out/notes.html Note! this program is FAT-free!".
// Empty when there were none and the file did not fail.
std::string message_line(std::string_view input, const std::vector<Message>& messages,
                         bool failed) {
  std::string joined = joined_messages(messages);
  if (joined.empty() && !failed) return joined;
  std::string line(input);
  if (joined.empty()) {
    line.append(text::NotConverted);
  } else {
    line.append(": ").append(joined);
  }
  line.push_back('\n');
  return line;
}

// An input that failed without being converted (a folder or list that cannot be read, a page
// that would be its folder's index).
void report_failure(Batch& batch, std::string_view input, std::string_view head,
                    std::string_view name, std::string_view tail = {}) {
  batch.tally.failed.fetch_add(1);
  write_line(batch, message_line(input, {message(head, name, tail)}, true));
}

// --- The workers ---

std::string joined_path(std::string_view folder, std::string_view name);

struct Worker {
  FileRun run;
  PagePlaces places;  // the folders pages go to, kept open from page to page
};

bool is_index_page(std::string_view page) {
  return page.substr(final_component_start(page)) == IndexPageName;
}

void convert_job(Batch& batch, Worker& worker, const Job& job) {
  const bool index = batch.options.index;
  if (index && is_index_page(job.page)) {
    report_failure(batch, job.input, text::IndexClash, job.page, text::IndexClashTail);
    return;
  }
  // Each page is the page a run of its own makes: nothing a document decided carries over.
  worker.run.scratch.classic_language = Language::English;
  const BatchFileResult result =
      convert_batch_file(worker.run, batch.writing, worker.places, job.input, job.page, job.found);
  if (result.status == BatchStatus::UpToDate) {
    batch.tally.up_to_date.fetch_add(1);
    if (index) batch.index.add(job.root, job.page, title_of_page(job.page));
    return;
  }
  if (result.status == BatchStatus::NotText) {
    batch.tally.skipped.fetch_add(1);
    write_line(
        batch,
        std::string(job.input).append(text::SkippedNotText).append(result.not_text).append(")\n"));
    return;
  }
  batch.tally.bytes.fetch_add(result.bytes);
  const bool failed = result.status != BatchStatus::Converted;
  (failed ? batch.tally.failed : batch.tally.converted).fetch_add(1);
  if (index && !failed) {
    batch.index.add(job.root, job.page, title_in_utf8(result.title, result.code_page));
  }
  const std::string line = message_line(job.input, result.messages, failed);
  if (!line.empty()) write_line(batch, line);
}

void run_worker(Batch& batch, const RunSettings& settings) {
  // Made without clearing, as a single run's: the line tables are written before they are read.
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  const std::string& dir = batch.options.output_dir;
  Worker worker{FileRun{settings, *scratch, nullptr},
                dir.empty() ? PagePlaces::beside()
                            : PagePlaces::below(batch.output_root.get(), joined_path(dir, ""))};
  while (const std::optional<Job> job = batch.queue.pop()) convert_job(batch, worker, *job);
}

// --- The walk ---

std::string joined_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path.append(name);
}

// "a/b" -> "b", "a/b/" -> "b", "/" -> "".
std::string_view final_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path.substr(final_component_start(path));
}

// The folder a named folder's pages go to under --output-dir when several inputs are named: its
// last component ("doc/bash" -> "bash"), or for ".", ".." and the like the real folder's.
std::string place_name(const std::string& folder) {
  const std::string_view last = final_component(folder);
  if (!last.empty() && last != "." && last != "..") return std::string(last);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return std::string(last);
  std::string name(final_component(real));
  std::free(real);
  return name;
}

// Where a named folder's pages go: beside their inputs, in DIR, or in DIR/its last component.
std::string place_of_folder(const Batch& batch, const std::string& folder) {
  const std::string& dir = batch.options.output_dir;
  if (dir.empty()) return folder;
  return batch.layout.named_subfolders ? joined_path(dir, place_name(folder)) : dir;
}

// Queues input, its page in folder named page_name: the name a single-file run gives, or the
// whole-name one when other inputs of its folder derive the same (empty: every name it could
// have is another's). With keep, the name is checked against the run's and taken. A line says
// when the page's name is not the single-file run's; an input left without a name fails. False
// when the run is interrupted.
bool offer(Batch& batch, std::string input, std::string_view folder, std::string page_name,
           bool keep, FoundInput found) {
  const std::string_view file = std::string_view(input).substr(final_component_start(input));
  const std::string derived = derive_output_name(file);
  const std::string whole = whole_name_page(file);
  batch.tally.found.fetch_add(1);
  if (keep && !page_name.empty()) {
    const PageClaim claim =
        batch.pages.claim(input, joined_path(folder, page_name), joined_path(folder, whole));
    if (claim.claim == Claim::Clash) page_name.clear();
    if (claim.claim == Claim::Renamed) page_name = whole;
  }
  if (page_name.empty()) {
    const std::string names = whole == derived ? derived : derived + ", " + whole;
    report_failure(batch, input, text::PageNameTaken, names);
    return true;
  }
  if (page_name != derived) {
    write_line(batch, std::string(input)
                          .append(text::PageRenamed)
                          .append(page_name)
                          .append(text::PageRenamedAs)
                          .append(derived)
                          .append(text::PageRenamedTail));
  }
  std::string page = joined_path(folder, page_name);
  std::string root = batch.options.index ? batch.index_root : std::string();
  return batch.queue.push(
      Job{std::move(input), std::move(page), std::move(root), std::move(found)});
}

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

struct OpenFolder {
  Folder folder;
  std::string path;
  std::string pages;  // where the pages of its files go
  // The folder again, for the workers to open its inputs in; made when the first is queued.
  std::shared_ptr<const Descriptor> for_jobs;
};

// An input the walk found in folder: the workers open it there, as the file seen now.
FoundInput found_in(OpenFolder& folder, const char* name) {
  FoundInput found;
  const int fd = ::dirfd(folder.folder.get());
  struct stat info {};
  if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) found.id = id_of(info);
  if (!folder.for_jobs) {
    folder.for_jobs = std::make_shared<const Descriptor>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  }
  if (*folder.for_jobs) found.folder = folder.for_jobs;
  return found;
}

// The output folder, found among the inputs: its pages are no inputs.
bool is_output_root(const Batch& batch, DIR* folder) {
  struct stat info {};
  return batch.output_root_id && ::fstat(::dirfd(folder), &info) == 0 &&
         id_of(info) == *batch.output_root_id;
}

// The subfolder name of parent, opened without following a symbolic link.
Folder open_subfolder(DIR* parent, const char* name) {
  const int fd = ::openat(::dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  Folder folder(::fdopendir(fd));
  if (!folder) ::close(fd);
  return folder;
}

// DT_DIR, DT_REG or another type for an entry of folder; a symbolic link is not followed.
unsigned char entry_type(DIR* folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat info {};
  if (::fstatat(::dirfd(folder), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  return S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
}

// Queues the inputs among the regular files of an open folder, their pages named together: the
// names of this one folder's inputs are held meanwhile. The folder is rewound for its
// subfolders. False when interrupted.
bool offer_files(Batch& batch, OpenFolder& open) {
  DIR* folder = open.folder.get();
  std::vector<std::string> inputs;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry_type(folder, *entry) != DT_REG) continue;
    switch (batch.selection.judge(entry->d_name)) {
      case NameVerdict::Leave: break;
      case NameVerdict::Take: inputs.emplace_back(entry->d_name); break;
      case NameVerdict::Page:
        batch.tally.found.fetch_add(1);
        batch.tally.skipped.fetch_add(1);
        write_line(batch, joined_path(open.path, entry->d_name).append(text::SkippedPage));
        break;
    }
  }
  ::rewinddir(folder);
  for (FolderPage& page : name_folder_pages(std::move(inputs))) {
    FoundInput found = found_in(open, page.input.c_str());
    if (!offer(batch, joined_path(open.path, page.input), open.pages, std::move(page.page),
               batch.layout.walked_pages, std::move(found))) {
      return false;
    }
  }
  open.for_jobs.reset();  // the queued inputs keep it while they need it
  return true;
}

// Walks root depth first and queues its regular files that the selection takes, their pages in
// pages and the folders below it. Symbolic links are never followed, to files or folders: the
// walk stays inside the tree and cannot loop. Only the folders from root down to the current one
// are open. False when interrupted.
bool walk(Batch& batch, const std::string& root, std::string pages) {
  std::vector<OpenFolder> open;
  Folder top(::opendir(root.c_str()));
  if (!top) {
    report_failure(batch, root, text::OpenInputError, root);
    return true;
  }
  open.push_back(OpenFolder{std::move(top), root, std::move(pages), nullptr});
  if (!offer_files(batch, open.back())) return false;
  while (!open.empty()) {
    if (interrupted.load()) return false;
    DIR* folder = open.back().folder.get();
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      open.pop_back();
      continue;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || entry_type(folder, *entry) != DT_DIR) continue;
    std::string path = joined_path(open.back().path, name);
    Folder sub = open_subfolder(folder, entry->d_name);
    if (!sub) {
      report_failure(batch, path, text::OpenInputError, path);
      continue;
    }
    if (is_output_root(batch, sub.get())) continue;
    std::string sub_pages = joined_path(open.back().pages, name);
    open.push_back(OpenFolder{std::move(sub), std::move(path), std::move(sub_pages), nullptr});
    if (!offer_files(batch, open.back())) return false;
  }
  return true;
}

// A name from the command line or --files-from: a folder is walked; anything else is an input
// of its own, its page named after its own name, beside it or in DIR. The user named it, so a
// link is followed.
bool offer_named(Batch& batch, const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::string place = place_of_folder(batch, name);
    if (batch.layout.named_subfolders &&
        batch.pages.claim(name, place, place).claim == Claim::Clash) {
      report_failure(batch, name, text::PlaceTaken, place);
      return true;
    }
    batch.index_root = batch.options.output_dir.empty() ? place : batch.options.output_dir;
    return walk(batch, name, std::move(place));
  }
  const std::size_t file = final_component_start(name);
  const std::string_view folder = batch.options.output_dir.empty()
                                      ? std::string_view(name).substr(0, file)
                                      : std::string_view(batch.options.output_dir);
  batch.index_root = folder;
  return offer(batch, name, folder, derive_output_name(std::string_view(name).substr(file)),
               batch.layout.run_pages, found_by_name(name));
}

// Decides where pages go and which page names the run keeps. With --output-dir and several
// named inputs, each takes its place in DIR now, before anything is written: false, after
// saying which two, when two would meet there (a usage error).
bool plan_layout(Batch& batch) {
  const RunOptions& options = batch.options;
  Layout& layout = batch.layout;
  const bool listed = options.files_from.has_value();
  layout.named_subfolders = !options.output_dir.empty() && (options.names.size() > 1 || listed);
  layout.run_pages =
      listed ||
      std::any_of(options.names.begin(), options.names.end(), [](const std::string& name) {
        struct stat info {};
        return ::stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
      });
  layout.walked_pages = layout.run_pages && options.output_dir.empty();
  if (!layout.named_subfolders) return true;
  for (const std::string& name : options.names) {
    struct stat info {};
    PageClaim claim;
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      const std::string place = place_of_folder(batch, name);
      claim = batch.pages.claim(name, place, place);
    } else {
      const std::string_view file = std::string_view(name).substr(final_component_start(name));
      claim = batch.pages.claim(name, joined_path(options.output_dir, derive_output_name(file)),
                                joined_path(options.output_dir, whole_name_page(file)));
    }
    if (claim.claim != Claim::Clash) continue;
    std::string line(text::InputsMeet);
    line.append(claim.holder)
        .append(text::InputsMeetAnd)
        .append(name)
        .append(text::InputsMeetTail)
        .append(claim.page)
        .push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    return false;
  }
  return true;
}

// How much of a list of names is read at a time.
constexpr std::size_t ListChunk = 65536;

// The next bytes of the list fd into chunk, waiting for them at most PollInterval at a time, so
// that an interruption ends the wait. False at the list's end, on an interruption, and on a
// read error (error set).
bool read_list(int fd, std::string& chunk, bool& error) {
  constexpr int WaitMilliseconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(PollInterval).count());
  for (;;) {
    if (interrupted.load()) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, WaitMilliseconds);
    if (polled < 0 && errno != EINTR) {
      error = true;
      return false;
    }
    if (polled <= 0) continue;
    chunk.resize(ListChunk);
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got > 0) {
      chunk.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR && errno != EAGAIN) {
      error = true;
      return false;
    }
  }
}

// The names of list ("-": standard input), one a line, or ending in NUL with --null, read one
// at a time: a list of a million names is never held whole, and a name no file can have (of
// PATH_MAX bytes or more) is a failure of its own, never held whole either. "-" in the list is a
// file's name. Empty names are skipped. An interruption ends the reading at once, however the
// list comes.
bool offer_listed(Batch& batch, const std::string& list) {
  const bool from_stdin = list == "-";
  Descriptor owned;
  if (!from_stdin) {
    owned = Descriptor(::open(list.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  const int fd = from_stdin ? STDIN_FILENO : owned.get();
  if (fd < 0) {
    report_failure(batch, list, text::OpenNamesError, list);
    return true;
  }
  const char end = batch.options.null_separated ? '\0' : '\n';
  constexpr std::size_t LongestName = PATH_MAX - 1;
  std::string chunk;
  std::string name;
  bool too_long = false;
  const auto finish_name = [&] {
    bool go_on = true;
    if (too_long) {
      report_failure(batch, list, text::NameTooLong, list);
    } else if (!name.empty()) {
      go_on = offer_named(batch, name);
    }
    name.clear();
    too_long = false;
    return go_on;
  };
  bool error = false;
  while (read_list(fd, chunk, error)) {
    for (std::size_t start = 0; start < chunk.size();) {
      const std::size_t stop = std::min(chunk.find(end, start), chunk.size());
      const std::size_t room = LongestName - std::min(LongestName, name.size());
      if (stop - start > room) too_long = true;
      if (!too_long) name.append(chunk, start, stop - start);
      if (stop == chunk.size()) break;
      if (!finish_name()) return false;
      start = stop + 1;
    }
  }
  if (interrupted.load()) return false;
  if ((!name.empty() || too_long) && !finish_name()) return false;
  if (error) report_failure(batch, list, text::ReadInputError, list);
  return true;
}

void offer_all(Batch& batch) {
  for (const std::string& name : batch.options.names) {
    if (!offer_named(batch, name)) return;
  }
  if (batch.options.files_from) offer_listed(batch, *batch.options.files_from);
}

// --- Progress and summary ---

// 75 -> "1:15", 3725 -> "1:02:05".
void append_duration(std::string& out, std::uint64_t seconds) {
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  if (hours > 0) {
    append_number(hours, out);
    out.push_back(':');
  }
  append_number(minutes, out, hours > 0 ? 2 : 0);
  out.push_back(':');
  append_number(seconds % 60, out, 2);
}

// "12/40 files, 3.2 MB/s, 0:05 elapsed, ETA 0:12"; while the walk goes on the total is the
// number found so far, marked "+".
std::string progress_line(const Tally& tally, Clock::duration elapsed) {
  const std::uint64_t done =
      tally.converted.load() + tally.up_to_date.load() + tally.skipped.load() + tally.failed.load();
  const std::uint64_t found = tally.found.load();
  const auto milliseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  const std::uint64_t tenths = tally.bytes.load() / (100 * milliseconds);  // of a MB/s
  std::string line;
  append_number(done, line);
  line.push_back('/');
  append_number(found, line);
  if (!tally.walk_done.load()) line.push_back('+');
  line.append(" files, ");
  append_number(tenths / 10, line);
  line.push_back('.');
  append_number(tenths % 10, line);
  line.append(" MB/s, ");
  append_duration(line, milliseconds / 1000);
  line.append(" elapsed, ETA ");
  if (done == 0) {
    line.push_back('?');
  } else {
    append_duration(line, milliseconds * (found - std::min(found, done)) / done / 1000);
  }
  return line;
}

void show_progress(Batch& batch, Clock::time_point start) {
  std::unique_lock lock(batch.progress_mutex);
  for (;;) {
    batch.progress_wake.wait_for(lock, ProgressInterval);
    if (batch.finished) return;
    const std::string line =
        std::string(ClearLine).append(progress_line(batch.tally, Clock::now() - start));
    const std::lock_guard errors(batch.errors);
    std::fwrite(line.data(), 1, line.size(), stderr);
    batch.progress_drawn = true;
  }
}

void stop_progress(Batch& batch, std::thread& progress) {
  if (!progress.joinable()) return;
  {
    const std::lock_guard lock(batch.progress_mutex);
    batch.finished = true;
  }
  batch.progress_wake.notify_all();
  progress.join();
  if (batch.progress_drawn) std::fwrite(ClearLine.data(), 1, ClearLine.size(), stderr);
}

// "3 converted, 1 up to date, 2 skipped, 0 failed".
void say_summary(const Tally& tally) {
  std::string line;
  append_number(tally.converted.load(), line);
  line.append(text::ConvertedTail);
  append_number(tally.up_to_date.load(), line);
  line.append(text::UpToDateTail);
  append_number(tally.skipped.load(), line);
  line.append(text::SkippedTail);
  append_number(tally.failed.load(), line);
  line.append(text::FailedTail);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int run_batch(const RunSettings& settings, const RunOptions& options) {
  const unsigned jobs =
      options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
  Batch batch(options, jobs * NamesPerWorker);
  if (!plan_layout(batch)) return 2;
  if (!options.output_dir.empty()) {
    batch.output_root = make_output_root(options.output_dir);
    struct stat info {};
    if (batch.output_root && ::fstat(batch.output_root.get(), &info) == 0) {
      batch.output_root_id = id_of(info);
    }
  }
  const InterruptionWatch watch;
  std::vector<std::thread> workers;
  std::thread progress;
  {
    const SignalsBlocked blocked;
    for (unsigned i = 0; i < jobs; ++i) {
      workers.emplace_back(run_worker, std::ref(batch), std::cref(settings));
    }
    if (!options.quiet && ::isatty(STDERR_FILENO)) {
      progress = std::thread(show_progress, std::ref(batch), Clock::now());
    }
  }
  offer_all(batch);
  batch.tally.walk_done.store(true);
  batch.queue.close();
  for (std::thread& worker : workers) worker.join();
  stop_progress(batch, progress);
  // An interrupted run knows only some of its pages: the index pages stay as they were.
  // Without an output folder to hold them, nothing was written and nothing is listed.
  if (options.index && !interrupted.load() && (options.output_dir.empty() || batch.output_root)) {
    FolderOpener folders(options.output_dir.empty() ? -1 : batch.output_root.get(),
                         options.output_dir);
    for (const IndexFailure& failure : batch.index.write(options.page, settings.date, folders)) {
      batch.tally.failed.fetch_add(1);
      write_line(batch, message_line(failure.page, failure.messages, true));
    }
  }
  if (!options.quiet) say_summary(batch.tally);
  if (interrupted.load()) return 130;
  return batch.tally.failed.load() == 0 ? 0 : 1;
}

}  // namespace lumivert
