#include "wendralgeneration/common/generatorsystem.h"

#include "wendralgeneration/common/generatorfile.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobfile.h"

namespace Ostra {

bool GeneratorSystem::IsCellSelected(i32 x, i32 y) const {
    for (const GeneratorCellPos &cell : m_runOptions.m_debugCells)
        if (cell.x == x && cell.y == y) return true;
    return false;
}

bool GeneratorSystem::LoadBlobAggregate(const char *path, BlobAggregate &aggregate) {
    GeneratorFile file(*this, path, OpenMode_Read, 0);
    File *opened = file.Open();
    return opened && aggregate.Load(opened);
}

void *GeneratorSystem::LoadBlobFile(const char *path, BlobHandler &handler) {
    GeneratorFile file(*this, path, OpenMode_Read, 0);
    File *opened = file.Open();
    return opened ? BlobFile::Read(opened, handler) : nullptr;
}

bool GeneratorSystem::SaveBlobAggregate(const char *path, BlobAggregate &aggregate, u32 endianness) {
    GeneratorFile file(*this, path, OpenMode_Write, 0);
    File *opened = file.Open();
    return opened && aggregate.Save(opened, endianness);
}

bool GeneratorSystem::SaveBlobFile(const char *path, BlobHandler &handler, u32 endianness) {
    return GeneratorFileSystem::WriteBlobFile(*this, path, handler, endianness) != 0;
}

} // namespace Ostra
