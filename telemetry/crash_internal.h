#pragma once
// Pieces the crash files share: reading an ELF image's layout from its program
// headers, with a memory reader of the caller's choice (the crash handler's
// never faults), and the processor numbering of crash reports. Nothing here
// allocates or locks, so the signal handler can use it.

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace larkwell::telvar::crash_internal {

// Processor type and subtype for an ELF machine, in the numbering archName
// reads; -1 for a machine it has no name for.
struct CpuType {
  int64_t type = -1;
  int64_t subtype = -1;
};
inline CpuType cpuOfMachine(unsigned machine) noexcept {
  switch (machine) {
    case EM_X86_64:
      return {0x1000007, 3};
    case EM_386:
      return {7, 3};
    case EM_AARCH64:
      return {0x100000C, 0};
    case EM_ARM:
      return {12, 9};
    default:
      return {};
  }
}

struct ElfLayout {
  uint64_t addr = 0;
  uint64_t size = 0;
  uint64_t vmaddr = 0;
  CpuType cpu;
  unsigned char buildId[64] = {};
  std::size_t buildIdSize = 0;
};

// Copies `size` bytes at `address` into `out`; false when it could not.
using MemoryReader = bool (*)(void* out, uintptr_t address, std::size_t size) noexcept;

inline bool plainRead(void* out, uintptr_t address, std::size_t size) noexcept {
  std::memcpy(out, reinterpret_cast<const void*>(address), size);
  return true;
}

// The layout of the image loaded with `bias` whose program headers are at
// `phdrs`; false when it has no loaded segment or the headers cannot be read.
inline bool describeElf(uintptr_t bias, uintptr_t phdrs, std::size_t count, MemoryReader read,
                        ElfLayout& out) noexcept {
  out = ElfLayout{};
  uint64_t low = UINT64_MAX;
  uint64_t high = 0;
  for (std::size_t i = 0; i < count; ++i) {
    ElfW(Phdr) header;
    if (!read(&header, phdrs + i * sizeof header, sizeof header)) return false;
    if (header.p_type == PT_LOAD) {
      if (header.p_vaddr < low) low = header.p_vaddr;
      if (header.p_vaddr + header.p_memsz > high) high = header.p_vaddr + header.p_memsz;
    } else if (header.p_type == PT_NOTE && out.buildIdSize == 0) {
      uintptr_t at = bias + header.p_vaddr;
      const uintptr_t end = at + header.p_memsz;
      while (at + sizeof(ElfW(Nhdr)) <= end) {
        ElfW(Nhdr) note;
        if (!read(&note, at, sizeof note)) break;
        const uintptr_t name = at + sizeof note;
        const uintptr_t desc = name + ((note.n_namesz + 3u) & ~3u);
        char owner[4] = {};
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && read(owner, name, 4) &&
            std::memcmp(owner, "GNU", 4) == 0 && note.n_descsz <= sizeof out.buildId &&
            desc + note.n_descsz <= end && read(out.buildId, desc, note.n_descsz)) {
          out.buildIdSize = note.n_descsz;
          break;
        }
        at = desc + ((note.n_descsz + 3u) & ~3u);
      }
    }
  }
  if (low == UINT64_MAX) return false;
  out.addr = bias + low;
  out.size = high - low;
  out.vmaddr = low;
  ElfW(Ehdr) elf;
  if (read(&elf, static_cast<uintptr_t>(out.addr), sizeof elf) &&
      std::memcmp(elf.e_ident, ELFMAG, SELFMAG) == 0)
    out.cpu = cpuOfMachine(elf.e_machine);
  return true;
}

// Lower-case hexadecimal of `size` bytes into `out` (2 × size characters, no
// terminator).
inline void hexBytes(const unsigned char* bytes, std::size_t size, char* out) noexcept {
  constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0xF];
  }
}

}  // namespace larkwell::telvar::crash_internal
