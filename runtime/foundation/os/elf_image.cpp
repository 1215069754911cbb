/*
 * Checks a shared library's headers and reports the first rule it breaks as a fixed message, or
 * null when none is broken. elf_file_problem opens the path, reads the head and takes the true
 * file size; elf_image_problem then judges those bytes in memory alone. Offsets are tested against
 * a limit before they are used, because they come from the file itself.
 */
#include "foundation/os/elf_image.h"

#include "foundation/os/file.h"

#include <elf.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// Offset plus size within the limit, without overflowing.
bool inside(u64 offset, u64 size, u64 limit) {
    // The first test keeps `limit - offset` from wrapping. Offset 8000 and size 300 fail against
    // 8192, since only 192 bytes remain.
    return offset <= limit && size <= limit - offset;
}

} // namespace

const char *elf_image_problem(const u8 *head, u64 head_size, u64 file_size) {
    Elf64_Ehdr header;
    if (head_size < sizeof header || file_size < sizeof header)
        return "the file is shorter than an ELF header";
    // Copied out because `head` is a plain byte pointer with no promised alignment.
    memcpy(&header, head, sizeof header);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "the file is not an ELF image";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_machine != EM_X86_64)
        return "the ELF image is not for this machine";
    if (header.e_type != ET_DYN) return "the ELF image is not a shared library";
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return "the ELF image has no usable program headers";
    const u64 table = u64(header.e_phnum) * sizeof(Elf64_Phdr);
    if (!inside(header.e_phoff, table, file_size)) return "the program headers lie past the end of the file";
    // The loop below reads entries from `head`, so the table must lie in the bytes actually read.
    // Right behind the 64-byte header, 8192 bytes hold 145 entries of 56 bytes.
    if (!inside(header.e_phoff, table, head_size)) return "the program headers lie too far into the file";
    for (u32 i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        memcpy(&segment, head + header.e_phoff + u64(i) * sizeof segment, sizeof segment);
        if (segment.p_type == PT_NULL) continue;
        if (!inside(segment.p_offset, segment.p_filesz, file_size))
            return "a segment lies past the end of the file (cut short?)";
        // The opposite case is normal: the loader fills the remainder with zeros.
        if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)
            return "a segment is larger in the file than in memory";
    }
    return nullptr;
}

const char *elf_file_problem(const char *path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return "the file cannot be opened";
    struct stat about;
    const char *problem = nullptr;
    if (fstat(file, &about) != 0 || !S_ISREG(about.st_mode)) {
        problem = "the path is not a regular file";
    } else {
        u8 head[ELF_HEAD_SIZE];
        // Compared in 64 bits before narrowing, so a huge file cannot wrap to a small count.
        const u32 wanted = u64(about.st_size) < ELF_HEAD_SIZE ? u32(about.st_size) : u32(ELF_HEAD_SIZE);
        const u32 read = read_file(file, 0, head, wanted);
        problem =
            read != wanted ? "the file cannot be read" : elf_image_problem(head, read, u64(about.st_size));
    }
    close(file);
    return problem;
}

} // namespace tarrowen::os
