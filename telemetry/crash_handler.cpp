// The crash handler. Everything the signal path touches is prepared at
// installation; at a crash the handler only reads memory, formats numbers and
// makes system calls that are safe in a signal handler (open, write, rename,
// sigaction, raise, and process_vm_readv to read memory that may be gone).

#include <cxxabi.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "core/analytics/analytics_config.h"
#include "core/foundation/signal_names.h"
#include "telemetry/crash_internal.h"
#include "telemetry/crash_reporter.h"
#include "telemetry/device_context.h"
#include "telemetry/kit_internal.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {

namespace {

using crash_internal::ElfLayout;

// The order matters: signalNames in Prepared is filled and looked up by the index a signal has
// here.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// The limits size static arrays or bound loops, because the signal path cannot grow a container.
// What lies beyond them is left out of the report.
constexpr std::size_t kMaxFrames = 256;
constexpr std::size_t kMaxImages = 1024;
constexpr std::size_t kMaxThreads = 4096;
// Large enough to hold the handler's own buffers, such as the 4096 bytes in Out and in
// writeThreads, together with the unwinder's frames.
constexpr std::size_t kAltStackSize = 256 * 1024;
// Bits of the monitors argument of install: this one installs the signal handlers, the next one
// the terminate handler. Either works without the other.
constexpr unsigned kSignalMonitor = 0x2;
constexpr unsigned kExceptionMonitor = 0x4;

struct CodeName {
  int signal;  // 0: any signal
  int code;
  const char* name;
};

// si_code names: the kernel's own for faults, the senders' for the rest.
constexpr CodeName kCodeNames[] = {
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"},
    {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
    {SIGSEGV, SEGV_BNDERR, "SEGV_BNDERR"},
    {SIGSEGV, SEGV_PKUERR, "SEGV_PKUERR"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
    {SIGBUS, BUS_MCEERR_AR, "BUS_MCEERR_AR"},
    {SIGBUS, BUS_MCEERR_AO, "BUS_MCEERR_AO"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},
    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
    {SIGILL, ILL_COPROC, "ILL_COPROC"},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
    {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
    {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"},
    {SIGTRAP, TRAP_TRACE, "TRAP_TRACE"},
    {SIGTRAP, TRAP_BRANCH, "TRAP_BRANCH"},
    {SIGTRAP, TRAP_HWBKPT, "TRAP_HWBKPT"},
    {0, SI_USER, "SI_USER"},
    {0, SI_KERNEL, "SI_KERNEL"},
    {0, SI_QUEUE, "SI_QUEUE"},
    {0, SI_TIMER, "SI_TIMER"},
    {0, SI_MESGQ, "SI_MESGQ"},
    {0, SI_ASYNCIO, "SI_ASYNCIO"},
    {0, SI_SIGIO, "SI_SIGIO"},
    {0, SI_TKILL, "SI_TKILL"},
};

// Codes above zero mean different things for different signals: 1 is SEGV_MAPERR for SIGSEGV but
// BUS_ADRALN for SIGBUS, so the signal must match too. Codes at or below zero come from senders
// and match the entries with signal 0, as SI_TKILL does when raise() was used. An unknown pair
// gives an empty name.
const char* codeName(int signal, int code) {
  for (const auto& entry : kCodeNames)
    if ((entry.signal == signal || (entry.signal == 0 && code <= 0)) && entry.code == code)
      return entry.name;
  return "";
}

// What installation prepared; never changed afterwards.
struct Prepared {
  // Reports are created relative to this descriptor, so a later change of working directory
  // doesn't move them and the handler needs no path building. It stays open for the life of the
  // process.
  int dirFd = -1;
  std::string head;        // {"report":{"id":…,"process_name":…,"timestamp":
  std::string middle;      // },"system":{…},"crash":{"error":
  std::string executable;  // the executable's path as a JSON string
  uintptr_t mainPhdrs = 0;
  std::size_t mainPhnum = 0;
  crash_internal::MemoryReader read = crash_internal::plainRead;
  char signalNames[kSignalCount][16] = {};
  std::terminate_handler previousTerminate = nullptr;
  // What SIGABRT had before this handler: an abort goes on to it after the
  // report (the application removes its socket files there).
  struct sigaction previousAbort {};
};

// Null until prepare() has filled the whole object. The handlers are installed after that and read
// it without a check, except reraise(), which tests it.
Prepared* prepared = nullptr;
bool installResult = false;
std::once_flag installOnce;

// The snapshot as a JSON string literal. The writer fills the buffer not in
// use and then switches; once a crash has begun it writes nothing, so the
// handler reads a buffer nobody touches.
std::string snapshots[2] = {"\"{}\"", "\"{}\""};
// Index of the finished buffer. It is switched after the other string is complete, so a crash in
// the middle of an update still finds the previous snapshot whole.
std::atomic<int> snapshotIndex{0};
std::mutex snapshotWriter;

// The thread writing a report (0: none). A second crashing thread waits for
// the first to end the process; a fault of the writing thread itself ends it.
std::atomic<pid_t> handlerThread{0};
// Nonzero while collectFrames is inside the unwinder, the one stretch where a fault of the writing
// thread is recovered from. Outside it, unwindRecovery must not be jumped to.
volatile sig_atomic_t unwinding = 0;
sigjmp_buf unwindRecovery;

// Static rather than on the stack, so that the frames found before a fault survive the jump back
// out of the unwinder.
uintptr_t frames[kMaxFrames];
volatile std::size_t frameCount = 0;

struct Image {
  ElfLayout layout;
  // An address inside the loader's memory, not a copy. It is read through prepared->read when the
  // name is written, since the memory may be damaged by then.
  uintptr_t name;  // the loader's text; 0 for the executable
  bool used;
};
Image images[kMaxImages];
std::size_t imageCount = 0;

pid_t currentThread() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Has the kernel copy the memory, so a bad address makes the call fail where a direct read would
// raise another signal. A copy that comes up short also counts as failure, and out may then be
// partly filled.
bool vmRead(void* out, uintptr_t address, std::size_t size) noexcept {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1UL, &remote, 1UL, 0UL) ==
         static_cast<long>(size);
}

// Buffered JSON output to a descriptor; text is escaped and invalid UTF-8
// replaced, so the report always parses.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) {}

  // Text larger than the free space is split across flushes: 5000 bytes into an empty buffer are
  // copied as 4096, written out, then followed by the remaining 904. The tail stays buffered until
  // a later flush or finish().
  void raw(const char* text, std::size_t size) {
    while (size > 0) {
      if (used_ == sizeof buffer_) flush();
      const std::size_t n = size < sizeof buffer_ - used_ ? size : sizeof buffer_ - used_;
      std::memcpy(buffer_ + used_, text, n);
      used_ += n;
      text += n;
      size -= n;
    }
  }
  void raw(const char* text) { raw(text, std::strlen(text)); }
  void raw(const std::string& text) { raw(text.data(), text.size()); }

  // Digits come out lowest first and are then reversed. The do loop makes 0 print as "0", and 20
  // characters hold the largest 64-bit value.
  void number(uint64_t value) {
    char digits[20];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    char text[20];
    for (std::size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    raw(text, n);
  }

  void text(const char* s, std::size_t size) {
    raw("\"");
    const auto* bytes = reinterpret_cast<const unsigned char*>(s);
    std::size_t i = 0;
    while (i < size) {
      const unsigned char c = bytes[i];
      if (c < 0x80) {
        if (c == '"' || c == '\\') {
          const char escaped[2] = {'\\', static_cast<char>(c)};
          raw(escaped, 2);
        } else if (c < 0x20) {
          constexpr char digits[] = "0123456789abcdef";
          const char escaped[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF]};
          raw(escaped, 6);
        } else {
          raw(s + i, 1);
        }
        ++i;
        continue;
      }
      // Here the byte is outside ASCII. A bad sequence costs one byte and one replacement
      // character, and scanning resumes at the next byte, so the bytes ED A0 80 become three
      // replacement characters and valid text after them is kept.
      const std::size_t length = sequenceLength(bytes + i, size - i);
      if (length == 0) {
        raw("\xEF\xBF\xBD", 3);
        ++i;
      } else {
        raw(s + i, length);
        i += length;
      }
    }
    raw("\"");
  }
  void text(const char* s) { text(s, std::strlen(s)); }

  // Must be called before the descriptor is closed, as the last part of the report is still in the
  // buffer. False means that some write failed and the file is incomplete.
  bool finish() {
    flush();
    return !failed_;
  }

 private:
  // The length of the valid UTF-8 sequence at `s`, or 0.
  static std::size_t sequenceLength(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    std::size_t length = 0;
    // The second byte has a narrower range after some lead bytes: this rejects overlong forms
    // (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4). So E2 82 AC
    // has length 3, while ED A0 80 gives 0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    // The length test comes first, so a sequence cut off at the end of the text is rejected
    // without reading past it.
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
      if (s[k] < 0x80 || s[k] > 0xBF) return 0;
    return length;
  }

  // Repeats after short writes and interruptions. Once a write has failed, failed_ stays set and
  // later output is discarded, so callers can go on writing and check the result once in finish().
  void flush() {
    std::size_t done = 0;
    while (done < used_ && !failed_) {
      const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        failed_ = true;
      else
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

  int fd_;
  char buffer_[4096];
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Called by the unwinder for each frame, innermost first; any result but _URC_NO_REASON ends the
// walk. The address is stored before the count goes up, so a fault between the two leaves no
// unfilled entry counted.
_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void*) {
  if (frameCount >= kMaxFrames) return _URC_END_OF_STACK;
  const uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  frames[frameCount] = ip;
  frameCount = frameCount + 1;
  return _URC_NO_REASON;
}

// The calling thread's frames from `start` outwards (all of them when `start`
// is not among them). A stack too broken to unwind faults inside the unwinder;
// the handler then comes back here with the frames found so far.
void collectFrames(uintptr_t start, bool startIsExact) {
  frameCount = 0;
  unwinding = 1;
  // The first pass returns 0 and unwinds. If that faults, onSignal jumps back here with 1, the
  // walk is skipped and the frames already counted are used. The saved signal mask is restored by
  // the jump.
  if (sigsetjmp(unwindRecovery, 1) == 0) _Unwind_Backtrace(collectFrame, nullptr);
  unwinding = 0;
  std::size_t first = 0;
  bool found = false;
  for (std::size_t i = 0; i < frameCount; ++i)
    if (frames[i] == start) {
      first = i;
      found = true;
      break;
    }
  if (!found && startIsExact) {
    // The crash site itself is always known, even when unwinding is not.
    frames[0] = start;
    frameCount = 1;
    return;
  }
  // Drops the handler's own frames ahead of the start. With frames A, B, C, D and start C, first
  // is 2 and C, D move to the front. If start wasn't found and isn't exact, first is 0 and
  // everything stays.
  const std::size_t count = frameCount - first;
  for (std::size_t i = 0; i < count; ++i) frames[i] = frames[first + i];
  frameCount = count;
}

// The loaded images, from the loader's list (no lock: it is only read).
void collectImages() {
  imageCount = 0;
  const auto read = prepared->read;
  uintptr_t at = reinterpret_cast<uintptr_t>(_r_debug.r_map);
  bool first = true;
  // The list may be damaged at a crash: an unreadable entry ends the walk, and the guard ends one
  // that loops, even when no entry in it can be described and imageCount stands still.
  for (std::size_t guard = 0; at != 0 && imageCount < kMaxImages && guard < 65536; ++guard) {
    link_map entry;
    if (!read(&entry, at, sizeof entry)) break;
    char firstByte = 0;
    const bool named = entry.l_name &&
                       read(&firstByte, reinterpret_cast<uintptr_t>(entry.l_name), 1) &&
                       firstByte != 0;
    Image& image = images[imageCount];
    image.used = false;
    bool described = false;
    if (!named && first) {
      // The loader names the executable "".
      image.name = 0;
      // The executable's program headers come from the values the kernel passed at startup, saved
      // by prepare(). The named images below have theirs located through the ELF header at their
      // load address.
      described = crash_internal::describeElf(entry.l_addr, prepared->mainPhdrs,
                                              prepared->mainPhnum, read, image.layout);
    } else if (named) {
      ElfW(Ehdr) header;
      image.name = reinterpret_cast<uintptr_t>(entry.l_name);
      described = read(&header, entry.l_addr, sizeof header) &&
                  std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                  crash_internal::describeElf(entry.l_addr, entry.l_addr + header.e_phoff,
                                              header.e_phnum, read, image.layout);
    }
    // An image that couldn't be described doesn't advance the count, so the next one overwrites
    // its slot and the array has no gaps.
    if (described) ++imageCount;
    first = false;
    at = reinterpret_cast<uintptr_t>(entry.l_next);
  }
}

// Subtracting after the lower bound check avoids computing addr + size, which could wrap around.
// Returns -1 for an address in no known image, such as generated code; that frame is then written
// without object fields.
std::ptrdiff_t imageOf(uintptr_t address) {
  for (std::size_t i = 0; i < imageCount; ++i) {
    const auto& layout = images[i].layout;
    if (address >= layout.addr && address - layout.addr < layout.size)
      return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Copies the loader's text at `address` (at most `capacity` - 1 bytes);
// reads stay within a page, so the end of a mapping ends the text cleanly.
std::size_t copyName(uintptr_t address, char* out, std::size_t capacity) {
  std::size_t size = 0;
  while (size + 1 < capacity) {
    const uintptr_t at = address + size;
    // Reads up to the next multiple of 64, so no single read crosses a page boundary. From address
    // 0x103e the first read takes 2 bytes and the next ones 64. If a read fails, the text ends
    // with what was copied before.
    std::size_t chunk = 64 - (at % 64);
    if (chunk > capacity - 1 - size) chunk = capacity - 1 - size;
    if (!prepared->read(out + size, at, chunk)) break;
    const void* end = std::memchr(out + size, 0, chunk);
    if (end) return static_cast<std::size_t>(static_cast<const char*>(end) - out);
    size += chunk;
  }
  return size;
}

void writeImageName(Out& out, const Image& image, bool lastComponentOnly) {
  if (image.name == 0) {
    // The executable: its pre-rendered path (a JSON string), or the part of
    // it after the last "/".
    const std::string& path = prepared->executable;
    const auto slash = path.rfind('/');
    if (!lastComponentOnly || slash == std::string::npos) {
      out.raw(path);
      return;
    }
    out.raw("\"");
    // The stored path is already quoted and escaped, so its tail brings the closing quote along:
    // from "/opt/app/tool" the part after the last slash is tool plus the quote, and the line
    // above supplies the opening one.
    out.raw(path.data() + slash + 1, path.size() - slash - 1);
    return;
  }
  char name[1024];
  const std::size_t size = copyName(image.name, name, sizeof name);
  const char* start = name;
  if (lastComponentOnly)
    for (std::size_t i = 0; i < size; ++i)
      if (name[i] == '/') start = name + i + 1;
  out.text(start, size - static_cast<std::size_t>(start - name));
}

// Builds a path such as /proc/self/task/123/comm by hand, without the formatting functions that
// are not allowed in a signal handler. A thread that has ended meanwhile can't be opened or read,
// and its entry then has no name field.
void writeThreadName(Out& out, pid_t tid) {
  char path[64] = "/proc/self/task/";
  std::size_t n = std::strlen(path);
  char digits[16];
  std::size_t count = 0;
  for (auto value = static_cast<unsigned long>(tid); value != 0 || count == 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) path[n++] = digits[--count];
  // Six bytes, so the terminating zero is copied along with "/comm".
  std::memcpy(path + n, "/comm", 6);
  char name[64];
  ssize_t size = -1;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    size = ::read(fd, name, sizeof name);
    ::close(fd);
  }
  if (size <= 0) return;
  while (size > 0 && (name[size - 1] == '\n' || name[size - 1] == '\0')) --size;
  out.raw(",\"name\":");
  out.text(name, static_cast<std::size_t>(size));
}

void writeBacktrace(Out& out) {
  out.raw(",\"backtrace\":{\"contents\":[");
  for (std::size_t i = 0; i < frameCount; ++i) {
    if (i > 0) out.raw(",");
    out.raw("{\"instruction_addr\":");
    out.number(frames[i]);
    if (const auto index = imageOf(frames[i]); index >= 0) {
      Image& image = images[index];
      // writeImages() lists only the images marked here, which is why the threads must be written
      // before the images.
      image.used = true;
      out.raw(",\"object_addr\":");
      out.number(image.layout.addr);
      out.raw(",\"object_name\":");
      writeImageName(out, image, true);
    }
    out.raw("}");
  }
  out.raw("]}");
}

void writeThread(Out& out, std::size_t index, pid_t tid, bool crashed) {
  if (index > 0) out.raw(",");
  out.raw("{\"index\":");
  out.number(index);
  writeThreadName(out, tid);
  out.raw(crashed ? ",\"crashed\":true,\"current_thread\":true"
                  : ",\"crashed\":false,\"current_thread\":false");
  if (crashed) writeBacktrace(out);
  out.raw("}");
}

// Mirrors the record the getdents64 system call returns, as opendir and readdir may allocate and
// can't be used here. name is really longer than one byte; reclen gives the distance to the next
// record.
struct Dirent64 {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

void writeThreads(Out& out, pid_t self) {
  out.raw(",\"threads\":[");
  std::size_t index = 0;
  bool sawSelf = false;
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buffer[4096];
    long size;
    // The thread limit is checked between buffers, so the records of a buffer already read are all
    // written.
    while (index < kMaxThreads &&
           (size = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
      for (long offset = 0; offset < size;) {
        const auto* entry = reinterpret_cast<const Dirent64*>(buffer + offset);
        offset += entry->reclen;
        long tid = 0;
        const char* c = entry->name;
        // Skips "." and ".."; the remaining entries are thread ids in decimal.
        if (*c < '0' || *c > '9') continue;
        for (; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
        const bool crashed = tid == self;
        sawSelf = sawSelf || crashed;
        writeThread(out, index++, static_cast<pid_t>(tid), crashed);
      }
    }
    ::close(dir);
  }
  // If the folder couldn't be read or the list ended early, the crashed thread is still added,
  // because its entry carries the backtrace.
  if (!sawSelf) writeThread(out, index, self, true);
  // The brace closes the "crash" object opened in prepared->middle, so this has to come after the
  // error and before the images.
  out.raw("]}");
}

void writeImages(Out& out) {
  out.raw(",\"binary_images\":[");
  bool first = true;
  for (std::size_t i = 0; i < imageCount; ++i) {
    const Image& image = images[i];
    // Only the images the frames lie in.
    if (!image.used) continue;
    if (!first) out.raw(",");
    first = false;
    out.raw("{\"image_addr\":");
    out.number(image.layout.addr);
    out.raw(",\"image_size\":");
    out.number(image.layout.size);
    out.raw(",\"image_vmaddr\":");
    out.number(image.layout.vmaddr);
    out.raw(",\"name\":");
    writeImageName(out, image, false);
    if (image.layout.buildIdSize > 0) {
      char hex[2 * sizeof image.layout.buildId];
      crash_internal::hexBytes(image.layout.buildId, image.layout.buildIdSize, hex);
      out.raw(",\"uuid\":\"");
      out.raw(hex, 2 * image.layout.buildIdSize);
      out.raw("\"");
    }
    if (image.layout.cpu.type >= 0) {
      out.raw(",\"cpu_type\":");
      out.number(static_cast<uint64_t>(image.layout.cpu.type));
      out.raw(",\"cpu_subtype\":");
      out.number(static_cast<uint64_t>(image.layout.cpu.subtype));
    }
    out.raw("}");
  }
  out.raw("]");
}

void appendNumber(char* out, std::size_t& at, uint64_t value) {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out[at++] = digits[--count];
}

// Writes the whole report under a temporary name and renames it into place
// under the first free identifier from the crash time.
template <class WriteError>
void writeReport(pid_t self, WriteError&& writeError) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Microseconds since the epoch, used both as the timestamp and as the first file name to try:
  // 1700000000 s and 123456789 ns give 1700000000123456.
  const uint64_t micros =
      static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
  char partial[48] = ".partial-";
  std::size_t length = std::strlen(partial);
  appendNumber(partial, length, static_cast<uint64_t>(self));
  partial[length] = '\0';
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  // O_EXCL and O_NOFOLLOW make sure a new file is created rather than an existing one or a link's
  // target opened. A leftover with the same thread id is removed and the creation tried once more.
  int fd = ::openat(prepared->dirFd, partial, flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    ::unlinkat(prepared->dirFd, partial, 0);
    fd = ::openat(prepared->dirFd, partial, flags, 0600);
  }
  if (fd < 0) return;
  Out out(fd);
  // The order of the calls up to finish() forms the JSON nesting: head ends right before the
  // timestamp, middle right before the error object, and the last braces close "user" and the
  // report.
  out.raw(prepared->head);
  out.number(micros);
  out.raw(prepared->middle);
  writeError(out);
  writeThreads(out, self);
  writeImages(out);
  out.raw(",\"user\":{\"telvar\":");
  out.raw(snapshots[snapshotIndex.load()]);
  out.raw("}}");
  const bool written = out.finish();
  ::close(fd);
  if (!written) {
    ::unlinkat(prepared->dirFd, partial, 0);
    return;
  }
  // Tries up to 64 consecutive identifiers. If they are all taken, the loop ends and the temporary
  // file is removed without a report.
  for (uint64_t id = micros; id < micros + 64; ++id) {
    char name[32];
    std::size_t at = 0;
    appendNumber(name, at, id);
    std::memcpy(name + at, ".json", 6);
    // Never over another report: a name that exists takes the next identifier.
    if (::syscall(SYS_renameat2, prepared->dirFd, partial, prepared->dirFd, name,
                  RENAME_NOREPLACE) == 0)
      return;
    if (errno == EEXIST) continue;
    // Reached when the rename fails for another reason, for example a file system without support
    // for the flag. A hard link also refuses an existing name; after it succeeds, removing the
    // temporary name below leaves the report under its final one.
    if (::linkat(prepared->dirFd, partial, prepared->dirFd, name, 0) == 0) break;
    if (errno != EEXIST) break;
  }
  ::unlinkat(prepared->dirFd, partial, 0);
}

// Replaces this handler before raising, so the signal doesn't come back here. Other signals get
// the default action and end the process with their own status; SIGABRT goes to the handler that
// was there earlier, if it was a real function.
void reraise(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  if (signal == SIGABRT && prepared) {
    const struct sigaction& before = prepared->previousAbort;
    if ((before.sa_flags & SA_SIGINFO) ||
        (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN))
      action = before;
  }
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// The instruction the thread was at when the signal arrived, from the saved registers. Where the
// architecture isn't covered it is 0, and onSignal then keeps all the frames instead of looking
// for a start.
uintptr_t crashAddress(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#else
  (void)uc;
  return 0;
#endif
}

const char* signalNameOf(int signal) {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (kFatalSignals[i] == signal) return prepared->signalNames[i];
  return "";
}

void onSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const pid_t self = currentThread();
  pid_t expected = 0;
  // The first thread to swap its id in writes the report. On failure, expected receives the
  // current holder's id, which tells a fault of the writing thread itself from a crash in another
  // thread. After onTerminate has written a report, the SIGABRT from its abort ends up here as
  // well, so no second report is made.
  if (!handlerThread.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      if (unwinding) siglongjmp(unwindRecovery, 1);
    } else {
      // Another thread is writing its report and then ends the process.
      for (int i = 0; i < 1000; ++i) {
        // 1000 pauses of 10 ms give the writing thread about 10 seconds; after that this thread
        // raises its own signal.
        timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
      }
    }
    reraise(signal);
    errno = savedErrno;
    return;
  }
  const uintptr_t pc = crashAddress(context);
  collectFrames(pc, pc != 0);
  collectImages();
  writeReport(self, [&](Out& out) {
    out.raw("{\"type\":\"signal\",\"reason\":\"\",\"signal\":{\"signal\":");
    out.number(static_cast<uint64_t>(signal));
    out.raw(",\"name\":");
    out.text(signalNameOf(signal));
    out.raw(",\"code\":");
    // out.number takes unsigned values, so the sign is written separately: -6 becomes "-" and 6.
    // Widening before negating keeps the smallest int from overflowing.
    if (info->si_code < 0) {
      out.raw("-");
      out.number(static_cast<uint64_t>(-static_cast<int64_t>(info->si_code)));
    } else {
      out.number(static_cast<uint64_t>(info->si_code));
    }
    out.raw(",\"code_name\":");
    out.text(codeName(signal, info->si_code));
    out.raw("}");
    // Only a fault the kernel raised has an address.
    if (info->si_code > 0 && signal != SIGABRT && signal != SIGSYS) {
      out.raw(",\"address\":");
      out.number(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    out.raw("}");
  });
  reraise(signal);
  errno = savedErrno;
}

[[noreturn]] __attribute__((noinline)) void onTerminate() {
  // The return address lies in the function that called this handler, so the frames of the handler
  // itself can be dropped. Inlining would change it, hence the noinline attribute.
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const pid_t self = currentThread();
  pid_t expected = 0;
  const std::type_info* type = abi::__cxa_current_exception_type();
  // Without a current exception, as after a direct std::terminate(), nothing is written here and
  // handlerThread stays 0, so the SIGABRT raised below can still be reported by onSignal if
  // signals are monitored.
  if (type && handlerThread.compare_exchange_strong(expected, self)) {
    const char* what = "";
    try {
      // Rethrows the current exception to get at its message. One that isn't a std::exception
      // leaves the reason empty, and its type name is still reported.
      throw;
    } catch (const std::exception& error) {
      what = error.what() ? error.what() : "";
    } catch (...) {
    }
    int status = 0;
    // Not a signal handler: the heap still works here. Without memory the
    // mangled name stands in.
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const char* name = status == 0 && demangled ? demangled : type->name();
    collectFrames(caller, false);
    collectImages();
    writeReport(self, [&](Out& out) {
      out.raw("{\"type\":\"cpp_exception\",\"reason\":");
      out.text(what);
      out.raw(",\"cpp_exception\":{\"name\":");
      out.text(name);
      out.raw("}}");
    });
    std::free(demangled);
  }
  // The usual message on standard error, then abort, whose signal this
  // handler passes on.
  if (prepared->previousTerminate) prepared->previousTerminate();
  std::abort();
}

// Does all the work that allocates or may take locks, while the process is healthy. The new object
// is published in the last line, and installNow() installs the handlers after this returns.
void prepare(const std::filesystem::path& dir, const std::string& snapshot) {
  auto* ready = new Prepared;  // lives as long as the process
  ready->dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string exe = [] {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
  }();
  const std::string name = std::filesystem::path(exe).filename().string();
  utsname names{};
  const bool known = ::uname(&names) == 0;
  const std::string release = known ? names.release : "";
  std::string model = Context::readFirstLine("/sys/class/dmi/id/product_name");
  if (model.empty() && known) model = names.machine;
  // Replaces invalid UTF-8 instead of throwing, as paths and system texts may hold arbitrary
  // bytes.
  const auto dump = [](const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  const Json system{{"system_name", "Linux"},
                    {"system_version", Context::kernelVersion(release)},
                    {"os_version", release},
                    {"machine", model},
                    {"cpu_arch", AnalyticsConfig::machineArch()},
                    {"CFBundleExecutablePath", exe},
                    {"CFBundleExecutable", name},
                    {"process_name", name},
                    {"CFBundleShortVersionString", Context::version()},
                    {"CFBundleVersion", Context::build()},
                    {"CFBundleIdentifier", Context::applicationId()}};
  // Rendered once at installation, so the id in the report is fixed here, while the timestamp and
  // the file name come from the time of the crash.
  ready->head = "{\"report\":{\"id\":" + dump(UUIDv7::make(internal::systemMillis())) +
                ",\"process_name\":" + dump(name) + ",\"type\":\"standard\",\"timestamp\":";
  ready->middle = "},\"system\":" + dump(system) + ",\"crash\":{\"error\":";
  ready->executable = dump(exe);
  ready->mainPhdrs = static_cast<uintptr_t>(::getauxval(AT_PHDR));
  ready->mainPhnum = static_cast<std::size_t>(::getauxval(AT_PHNUM));
  // Reads that cannot fault, unless the system refuses them to this process.
  int probe = 1;
  int copy = 0;
  // Tests the system call on a local variable. If it is refused, read stays plainRead.
  if (vmRead(&copy, reinterpret_cast<uintptr_t>(&probe), sizeof probe) && copy == probe)
    ready->read = vmRead;
  // Copied into fixed arrays that start zeroed. At most 15 characters are taken, which leaves the
  // terminating zero that Out::text relies on.
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    const auto text = signalName(kFatalSignals[i]).value_or("");
    for (std::size_t k = 0; k < text.size() && k + 1 < sizeof ready->signalNames[i]; ++k)
      ready->signalNames[i][k] = text[k];
  }
  snapshots[0] = dump(snapshot);
  snapshots[1] = snapshots[0];
  // The unwinder loads and sets itself up on first use: not in the handler.
  _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
  prepared = ready;
}

// Prepares first and installs second, since a signal could arrive as soon as the first handler is
// in place. A folder that can't be opened fails before any handler is changed.
bool installNow(const std::filesystem::path& dir, const std::string& snapshot, unsigned monitors) {
  prepare(dir, snapshot);
  if (prepared->dirFd < 0) return false;
  CrashHandler::prepareThread();
  if (monitors & kSignalMonitor) {
    for (const int signal : kFatalSignals) {
      struct sigaction action {};
      action.sa_sigaction = onSignal;
      // On the alternate stack, so a stack overflow is reported too; not
      // deferred, so a fault while unwinding returns to the handler.
      action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
      sigemptyset(&action.sa_mask);
      // Only SIGABRT has its earlier action saved, as reraise() hands just that signal on.
      if (::sigaction(signal, &action, signal == SIGABRT ? &prepared->previousAbort : nullptr) != 0)
        return false;
    }
  }
  if (monitors & kExceptionMonitor) prepared->previousTerminate = std::set_terminate(onTerminate);
  return true;
}

}  // namespace

namespace CrashHandler {

// The folder and the monitors of the first call hold for the whole process, and so does its
// result, even a failure. A later call after a success updates only the snapshot.
bool install(const std::filesystem::path& dir, const std::string& snapshot, unsigned monitors) {
  std::call_once(installOnce, [&] { installResult = installNow(dir, snapshot, monitors); });
  if (installResult) setSnapshot(snapshot);
  return installResult;
}

// The mutex keeps two writers from choosing the same free buffer. The handler never takes it, as
// the crashed thread might be holding it.
void setSnapshot(const std::string& snapshot) {
  std::lock_guard guard(snapshotWriter);
  if (handlerThread.load() != 0) return;
  const int next = 1 - snapshotIndex.load();
  // Wraps the snapshot in a JSON string, so its quotes are escaped and the report carries it as
  // text, not as a nested object. Doing it here spares the handler the escaping.
  snapshots[next] = Json(snapshot).dump(-1, ' ', false, Json::error_handler_t::replace);
  snapshotIndex.store(next);
}

// An alternate signal stack belongs to one thread, and installation sets it up just for the thread
// that calls install. Other threads need their own call to have a stack overflow reported. A stack
// that is already large enough is kept, so repeated calls do no harm.
void prepareThread() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAltStackSize)
    return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* memory = ::mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  // A guard page below, so overflowing the handler's own stack faults.
  ::mprotect(memory, page, PROT_NONE);
  stack_t stack{};
  // The usable stack starts one page above the mapping, and stacks grow downwards, so an overflow
  // runs into the guard page.
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kAltStackSize;
  if (::sigaltstack(&stack, nullptr) != 0) ::munmap(memory, kAltStackSize + page);
}

}  // namespace CrashHandler

}  // namespace larkwell::telvar
