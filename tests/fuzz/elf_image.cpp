// Arbitrary bytes as the head of a shared library file. The first eight bytes claim the file's size
// (the rest of the input is what was read of it). The check must never read outside the head; what
// it passes must have every segment inside the claimed size.
#include "foundation/os/elf_image.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 8 || size > os::ELF_HEAD_SIZE + 8) return 0;
    u64 file_size;
    memcpy(&file_size, data, 8);
    const u64 head_size = size - 8;
    // A block of exactly the head's size, so that any read past it is seen.
    u8 *head = static_cast<u8 *>(malloc(head_size ? head_size : 1));
    memcpy(head, data + 8, head_size);
    if (!os::elf_image_problem(head, head_size, file_size)) {
        Elf64_Ehdr header;
        memcpy(&header, head, sizeof header);
        for (u32 i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment;
            memcpy(&segment, head + header.e_phoff + u64(i) * sizeof segment, sizeof segment);
            if (segment.p_type != PT_NULL && segment.p_offset + segment.p_filesz > file_size)
                __builtin_trap();
        }
    }
    free(head);
    return 0;
}
