/*
 * Tests the pipeline library without a GPU, using fake pipelines whose reference counts show what
 * the library holds. A library stores pipelines by name, writes its names to an image, and can be
 * created again from that image. The tests follow a name through that round trip and feed in
 * malformed images.
 */
#include "d3d12/pipeline_library.h"
#include "d3d12_render_device/fake_device_child.h"
#include "foundation/memory/memory_globals.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarrowen::test {
namespace {

// A pipeline object that counts its references.
struct CountedPipeline : FakeDeviceChild<ID3D12PipelineState> {
    // The first reference is the test's own. Release only counts down, as the object lives on the
    // stack.
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetCachedBlob(ID3DBlob **) override { return E_NOTIMPL; }
};

// Widens one char at a time, which suits ASCII names, and adds the terminator.
std::vector<WCHAR> wide(const char *text) {
    std::vector<WCHAR> out(text, text + strlen(text));
    out.push_back(0);
    return out;
}

TEST(PipelineLibraryTest, stores_once_per_name_and_loads_what_it_stored) {
    TestAllocator a;
    // Declared outside the block so that they outlive both libraries and their counts can be read
    // at the end.
    CountedPipeline first, second;
    {
        d3d12::PipelineLibrary *library = nullptr;
        ASSERT_EQ(d3d12::create_pipeline_library(a, nullptr, 0, &library), S_OK);
        const std::vector<WCHAR> name = wide("#ID[0000000000000001]"), other = wide("#ID[0000000000000002]");
        EXPECT_EQ(library->StorePipeline(name.data(), &first), S_OK);
        // A second store under a taken name is refused and takes no reference, so the counts are 2
        // and 1.
        EXPECT_EQ(library->StorePipeline(name.data(), &second), E_INVALIDARG);
        EXPECT_EQ(first.references, 2u);
        EXPECT_EQ(second.references, 1u);

        ID3D12PipelineState *loaded = nullptr;
        EXPECT_EQ(
            library->LoadGraphicsPipeline(name.data(), nullptr, IID_ID3D12PipelineState, (void **)&loaded),
            S_OK);
        EXPECT_EQ(loaded, &first);
        // Gives back the reference the load added. Without this the final count would be 2.
        loaded->Release();
        EXPECT_EQ(
            library->LoadComputePipeline(other.data(), nullptr, IID_ID3D12PipelineState, (void **)&loaded),
            E_INVALIDARG);
        // The pointer still held the first pipeline, so a miss must have cleared it.
        EXPECT_EQ(loaded, nullptr);

        // The image keeps the names only: another library knows the name but has no pipeline for it
        // until one is stored.
        std::vector<u8> image(library->GetSerializedSize());
        ASSERT_EQ(library->Serialize(image.data(), image.size()), S_OK);
        EXPECT_EQ(library->Serialize(image.data(), image.size() - 1), E_INVALIDARG);
        d3d12::PipelineLibrary *next = nullptr;
        ASSERT_EQ(d3d12::create_pipeline_library(a, image.data(), image.size(), &next), S_OK);
        EXPECT_EQ(next->GetSerializedSize(), image.size());
        EXPECT_EQ(next->LoadGraphicsPipeline(name.data(), nullptr, IID_ID3D12PipelineState, (void **)&loaded),
                  E_INVALIDARG);
        EXPECT_EQ(next->StorePipeline(name.data(), &second), S_OK);
        // The name came with the image, so storing a pipeline under it adds no bytes.
        EXPECT_EQ(next->GetSerializedSize(), image.size());
        d3d12::destroy_pipeline_library(next);
        d3d12::destroy_pipeline_library(library);
    }
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(second.references, 1u);
}

TEST(PipelineLibraryTest, damaged_images_are_refused) {
    struct Case {
        const char *what;
        std::vector<u8> image;
    };
    // An image is a little-endian 32-bit name count, then for each name a 32-bit length and that
    // many two-byte characters. One name "a" takes 4 + 4 + 2 = 10 bytes, so the last case, with
    // 11, has one left over.
    const Case cases[] = {
        {"shorter than its count", {1, 0}},
        {"more names than bytes", {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0}},
        {"a name longer than the image", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
        {"bytes after the last name", {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0}},
    };
    for (const Case &c : cases) {
        TestAllocator a;
        // Starts as a non-null value to show that a refusal writes null.
        d3d12::PipelineLibrary *library = reinterpret_cast<d3d12::PipelineLibrary *>(1);
        EXPECT_EQ(d3d12::create_pipeline_library(a, c.image.data(), c.image.size(), &library), E_INVALIDARG)
            << c.what;
        EXPECT_EQ(library, nullptr) << c.what;
    }
}

TEST(PipelineLibraryTest, an_image_with_an_empty_name_round_trips) {
    TestAllocator a;
    // One name of length 0 and no characters: the 8 bytes are the count and the length alone.
    const u8 image[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    d3d12::PipelineLibrary *library = nullptr;
    ASSERT_EQ(d3d12::create_pipeline_library(a, image, sizeof image, &library), S_OK);
    // Filled with 0xFF so that the zeros compared below must come from Serialize.
    u8 out[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(library->GetSerializedSize(), sizeof out);
    ASSERT_EQ(library->Serialize(out, sizeof out), S_OK);
    EXPECT_EQ(memcmp(out, image, sizeof out), 0);
    d3d12::destroy_pipeline_library(library);
}

} // namespace
} // namespace tarrowen::test
