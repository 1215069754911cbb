/*
 * Declares the constants, description structures and abstract COM interfaces through which a
 * renderer creates and uses Direct3D 11 objects. D3D11CreateDevice yields a device and its
 * immediate context; the device turns descriptions into resources, states and shaders, and makes
 * views from resources that already exist. The context holds the pipeline state: objects are bound
 * to numbered slots and stay in force for the draws and dispatches that follow. A deferred context
 * records the same calls into a command list, which ExecuteCommandList later replays. The
 * interfaces are pure virtual and their declaration order fixes the vtable, so adding or moving a
 * method means rebuilding both the implementing classes and the callers.
 */
#pragma once

// Our Direct3D 11: the device, context and resource interfaces the Direct3D 11 render device calls,
// shaped like the COM interfaces it was written against (vkd3d's IUnknown, DXGI formats and
// D3D_FEATURE_LEVEL) and written from what that device uses. It runs on platform/d3d12 (vkd3d)
// and platform/dxgi. Values of enumerations and flags are the system's, so that numbers the engine
// stores or prints keep their meaning. The interface ids are our own.

#include "dxgi/dxgi.h"

// Results the Direct3D 11 runtime names.
#define D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS _HRESULT_TYPEDEF_(0x887c0001)
// Bit 31 is set in these codes, so FAILED() is true for them and SUCCEEDED() false.
#define D3D11_ERROR_FILE_NOT_FOUND _HRESULT_TYPEDEF_(0x887c0002)
#define D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS _HRESULT_TYPEDEF_(0x887c0003)
// A deferred context has no earlier contents to show the CPU, so its first Map of a resource in a
// recording has to discard; this code reports that it did not.
#define D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD _HRESULT_TYPEDEF_(0x887c0004)

// The fixed UINT type keeps 0xffffffff an unsigned value, so these constants can be passed to and
// compared with UINT parameters without sign conversion. The enumeration is unnamed because its
// members are unrelated numbers rather than alternatives of one setting.
enum : UINT {
    D3D11_SDK_VERSION = 7,
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,

    // The slot counts are exclusive upper limits: a binding call needs start + count to be no
    // greater than the count. With 32 vertex buffer slots, start 30 and count 2 fits, while start
    // 30 and count 3 does not.
    D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32,
    D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT = 32,
    D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14,
    D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128,
    D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16,
    D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8,
    D3D11_PS_CS_UAV_REGISTER_COUNT = 8,
    D3D11_1_UAV_SLOT_COUNT = 8,
    D3D11_SO_BUFFER_SLOT_COUNT = 4,
    D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16,
    // This and the next two constants share one bit pattern, so the meaning comes from the
    // parameter that receives it: a count of render targets, a count of unordered access views, or
    // a sample mask.
    D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL = 0xffffffff,
    D3D11_KEEP_UNORDERED_ACCESS_VIEWS = 0xffffffff,
    D3D11_DEFAULT_SAMPLE_MASK = 0xffffffff,
};

enum D3D_DRIVER_TYPE {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

// An alias and not a new enumeration, so a topology value passes between code using either set of
// names without a cast.
typedef D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY;
#define D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED D3D_PRIMITIVE_TOPOLOGY_UNDEFINED
#define D3D11_PRIMITIVE_TOPOLOGY_POINTLIST D3D_PRIMITIVE_TOPOLOGY_POINTLIST
#define D3D11_PRIMITIVE_TOPOLOGY_LINELIST D3D_PRIMITIVE_TOPOLOGY_LINELIST
#define D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP D3D_PRIMITIVE_TOPOLOGY_LINESTRIP
#define D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST
#define D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
// A patch list needs hull and domain shaders bound; its primitives are groups of control points,
// here three, so 12 indices make four patches.
#define D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST

// GetType on a resource reports one of these, which tells the caller the derived interface to ask
// for. The numbering is separate from that of the view dimensions: 3 is a 2D texture here but a 1D
// array in D3D11_SRV_DIMENSION.
enum D3D11_RESOURCE_DIMENSION {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// Usage has to agree with the CPU access flags of the same description: dynamic resources are
// written by the CPU, staging ones can be read or written by it, and immutable ones get their
// contents at creation and keep them.
enum D3D11_USAGE {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// These are bits. Combining two with | gives an integer and not a D3D11_BIND_FLAG, which is why
// the BindFlags fields are declared UINT. A texture that is rendered to and then sampled needs
// 0x20 | 0x8 = 0x28.
enum D3D11_BIND_FLAG : UINT {
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

// Bits that start at 0x10000, well clear of the bind flags; the two sets still belong in separate
// description fields.
enum D3D11_CPU_ACCESS_FLAG : UINT {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

// Bits, with 0x8 unassigned: the values jump from 0x4 to 0x10, so they cannot be produced by
// counting shifts through the list.
enum D3D11_RESOURCE_MISC_FLAG : UINT {
    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
    D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10,
    D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20,
    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
};

// Alternatives, not bits. READ_WRITE happens to equal READ | WRITE, but WRITE_NO_OVERWRITE (5) is
// not READ combined with WRITE_DISCARD (1 | 4), so test for equality and do not mask.
enum D3D11_MAP {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    // Discarding gives up the previous contents, so the caller must write whatever the GPU will
    // read afterwards. It pairs with WRITE_NO_OVERWRITE, which keeps the contents on the promise
    // that ranges already in use by the GPU are left untouched.
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};
// Goes in the flags argument of Map, not in its type. With it, a resource the GPU still uses makes
// Map fail at once instead of blocking, so the caller must handle that result.
enum : UINT { D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000 };

// Bits for ClearDepthStencilView; clearing both planes takes 0x1 | 0x2 = 0x3.
enum D3D11_CLEAR_FLAG : UINT { D3D11_CLEAR_DEPTH = 0x1, D3D11_CLEAR_STENCIL = 0x2 };

// Selects the union member of D3D11_SHADER_RESOURCE_VIEW_DESC that is read. The view dimension
// enumerations are numbered separately and must not be cast into one another: TEXTURE2D is 4 here
// and 3 in D3D11_DSV_DIMENSION.
enum D3D11_SRV_DIMENSION {
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D11_SRV_DIMENSION_BUFFEREX = 11,
};
// Values 2 and 3 are skipped, which keeps the 2D and 3D entries equal to their D3D11_SRV_DIMENSION
// counterparts.
enum D3D11_RTV_DIMENSION {
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};
// Runs without gaps from 0 to 6, so its numbers differ from the render target ones for the same
// shape: a 2D array is 4 here and 5 there.
enum D3D11_DSV_DIMENSION {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};
// Jumps from 5 to 8, as the multisampled shapes have no entry; the values that remain agree with
// the shader resource and render target dimensions.
enum D3D11_UAV_DIMENSION {
    D3D11_UAV_DIMENSION_UNKNOWN = 0,
    D3D11_UAV_DIMENSION_BUFFER = 1,
    D3D11_UAV_DIMENSION_TEXTURE2D = 4,
    D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_UAV_DIMENSION_TEXTURE3D = 8,
};
enum : UINT {
    D3D11_BUFFEREX_SRV_FLAG_RAW = 0x1,
    D3D11_BUFFER_UAV_FLAG_RAW = 0x1,
    // Append and counter views carry a hidden element counter. The initial_counts arrays of the
    // calls that bind unordered access views set it; an entry of 0xffffffff keeps the current
    // value.
    D3D11_BUFFER_UAV_FLAG_APPEND = 0x2,
    D3D11_BUFFER_UAV_FLAG_COUNTER = 0x4,
    // A read-only plane lets the same depth texture be sampled by a shader while it is bound for
    // testing. Depth and stencil have separate bits because a format may hold both.
    D3D11_DSV_READ_ONLY_DEPTH = 0x1,
    D3D11_DSV_READ_ONLY_STENCIL = 0x2,
};

// Sampler, rasterizer, blend and depth-stencil enumerations have Direct3D 12's values.
typedef D3D12_FILTER D3D11_FILTER;
// Macros rather than enumerators, so the names stand for the Direct3D 12 constants themselves and
// the values can be handed to Direct3D 12 descriptions without a table or a cast.
#define D3D11_FILTER_MIN_MAG_MIP_POINT D3D12_FILTER_MIN_MAG_MIP_POINT
#define D3D11_FILTER_MIN_MAG_MIP_LINEAR D3D12_FILTER_MIN_MAG_MIP_LINEAR
#define D3D11_FILTER_ANISOTROPIC D3D12_FILTER_ANISOTROPIC
// A comparison filter is for samplers used by the shader's comparison sampling functions, and it
// is then that ComparisonFunc of the sampler description matters.
#define D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR D3D12_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR
typedef D3D12_TEXTURE_ADDRESS_MODE D3D11_TEXTURE_ADDRESS_MODE;
#define D3D11_TEXTURE_ADDRESS_WRAP D3D12_TEXTURE_ADDRESS_MODE_WRAP
#define D3D11_TEXTURE_ADDRESS_MIRROR D3D12_TEXTURE_ADDRESS_MODE_MIRROR
#define D3D11_TEXTURE_ADDRESS_CLAMP D3D12_TEXTURE_ADDRESS_MODE_CLAMP
#define D3D11_TEXTURE_ADDRESS_BORDER D3D12_TEXTURE_ADDRESS_MODE_BORDER
typedef D3D12_COMPARISON_FUNC D3D11_COMPARISON_FUNC;
#define D3D11_COMPARISON_NEVER D3D12_COMPARISON_FUNC_NEVER
#define D3D11_COMPARISON_LESS D3D12_COMPARISON_FUNC_LESS
#define D3D11_COMPARISON_EQUAL D3D12_COMPARISON_FUNC_EQUAL
#define D3D11_COMPARISON_LESS_EQUAL D3D12_COMPARISON_FUNC_LESS_EQUAL
#define D3D11_COMPARISON_GREATER D3D12_COMPARISON_FUNC_GREATER
#define D3D11_COMPARISON_ALWAYS D3D12_COMPARISON_FUNC_ALWAYS
typedef D3D12_FILL_MODE D3D11_FILL_MODE;
#define D3D11_FILL_WIREFRAME D3D12_FILL_MODE_WIREFRAME
#define D3D11_FILL_SOLID D3D12_FILL_MODE_SOLID
typedef D3D12_CULL_MODE D3D11_CULL_MODE;
#define D3D11_CULL_NONE D3D12_CULL_MODE_NONE
#define D3D11_CULL_FRONT D3D12_CULL_MODE_FRONT
#define D3D11_CULL_BACK D3D12_CULL_MODE_BACK
typedef D3D12_BLEND D3D11_BLEND;
#define D3D11_BLEND_ZERO D3D12_BLEND_ZERO
#define D3D11_BLEND_ONE D3D12_BLEND_ONE
#define D3D11_BLEND_SRC_ALPHA D3D12_BLEND_SRC_ALPHA
#define D3D11_BLEND_INV_SRC_ALPHA D3D12_BLEND_INV_SRC_ALPHA
#define D3D11_BLEND_SRC_COLOR D3D12_BLEND_SRC_COLOR
#define D3D11_BLEND_DEST_ALPHA D3D12_BLEND_DEST_ALPHA
#define D3D11_BLEND_INV_DEST_ALPHA D3D12_BLEND_INV_DEST_ALPHA
#define D3D11_BLEND_SRC_ALPHA_SAT D3D12_BLEND_SRC_ALPHA_SAT
// The SRC1 factors take the second colour output of the pixel shader, so they need a shader that
// writes two outputs for one target.
#define D3D11_BLEND_SRC1_ALPHA D3D12_BLEND_SRC1_ALPHA
#define D3D11_BLEND_INV_SRC1_ALPHA D3D12_BLEND_INV_SRC1_ALPHA
typedef D3D12_BLEND_OP D3D11_BLEND_OP;
#define D3D11_BLEND_OP_ADD D3D12_BLEND_OP_ADD
typedef D3D12_DEPTH_WRITE_MASK D3D11_DEPTH_WRITE_MASK;
#define D3D11_DEPTH_WRITE_MASK_ZERO D3D12_DEPTH_WRITE_MASK_ZERO
#define D3D11_DEPTH_WRITE_MASK_ALL D3D12_DEPTH_WRITE_MASK_ALL
typedef D3D12_STENCIL_OP D3D11_STENCIL_OP;
#define D3D11_STENCIL_OP_KEEP D3D12_STENCIL_OP_KEEP
// Four bits, one for each of red, green, blue and alpha, in a UINT8 to match
// RenderTargetWriteMask. A mask of 0 leaves the target unchanged even though the draw still runs.
enum : UINT8 { D3D11_COLOR_WRITE_ENABLE_ALL = 0xf };

// The kind decides what GetData writes: a BOOL for an event, a UINT64 for an occlusion count or a
// timestamp, and a structure for the disjoint query.
enum D3D11_QUERY {
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
    D3D11_QUERY_PIPELINE_STATISTICS = 4,
    D3D11_QUERY_OCCLUSION_PREDICATE = 5,
};
// Suits a caller that flushes by itself. Polling with this flag and no flush elsewhere can wait
// for work that was never submitted.
enum : UINT { D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1 };

enum D3D11_DEVICE_CONTEXT_TYPE { D3D11_DEVICE_CONTEXT_IMMEDIATE = 0, D3D11_DEVICE_CONTEXT_DEFERRED = 1 };

enum D3D11_INPUT_CLASSIFICATION { D3D11_INPUT_PER_VERTEX_DATA = 0, D3D11_INPUT_PER_INSTANCE_DATA = 1 };
// Both are sentinels of the same value for different places: the first for AlignedByteOffset in an
// input element, the second for the rasterized_stream argument when stream output should bypass
// the rasterizer.
enum : UINT { D3D11_APPEND_ALIGNED_ELEMENT = 0xffffffff, D3D11_SO_NO_RASTERIZED_STREAM = 0xffffffff };

// The numbers fall as the severity rises, so a test for errors or worse is severity <=
// D3D11_MESSAGE_SEVERITY_ERROR.
enum D3D11_MESSAGE_SEVERITY {
    D3D11_MESSAGE_SEVERITY_CORRUPTION = 0,
    D3D11_MESSAGE_SEVERITY_ERROR = 1,
    D3D11_MESSAGE_SEVERITY_WARNING = 2,
    D3D11_MESSAGE_SEVERITY_INFO = 3,
    D3D11_MESSAGE_SEVERITY_MESSAGE = 4,
};
// Message ids and categories are plain UINTs, so the compiler will not notice if the two are
// swapped.
typedef UINT D3D11_MESSAGE_ID;
typedef UINT D3D11_MESSAGE_CATEGORY;

typedef RECT D3D11_RECT;

// A half-open range: left, top and front are inside it, while right, bottom and back are one past
// the end. Left 4 and right 12 cover 8 texels, and a box with right equal to left is empty. For
// buffers left and right are bytes, with top and front 0 and bottom and back 1.
struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

// Position and size are floats in target pixels, given as a corner and an extent, unlike the
// scissor rectangle, which holds two corners. Depth values in 0 to 1 are mapped onto MinDepth to
// MaxDepth.
struct D3D11_VIEWPORT {
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

struct D3D11_BUFFER_DESC {
    // Size in bytes, not elements. Constant buffers need a multiple of 16, so 20 bytes of
    // constants take a ByteWidth of 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    // Meaningful with D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, where views then count elements of
    // this many bytes.
    UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    // Zero asks for the full chain down to 1x1: a 256x256 texture gets 9 levels. Code that
    // computes subresource indices needs the actual count, not the zero.
    UINT MipLevels;
    // Counts 2D slices. A cube map is a 2D texture with 6 slices and
    // D3D11_RESOURCE_MISC_TEXTURECUBE, so an array of two cubes has an ArraySize of 12.
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Volumes have neither an array size nor sample settings. Depth shrinks with each mip level as
// width and height do, so a depth of 16 is 4 at level 2.
struct D3D11_TEXTURE3D_DESC {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Initial contents of one subresource. Creation calls take a pointer to the first of an array of
// these, ordered by mip level within a slice, then by slice: entry = mip + slice * MipLevels. With
// 9 levels, mip 2 of slice 1 is entry 11.
struct D3D11_SUBRESOURCE_DATA {
    const void *pSysMem;
    // Bytes from one row of the source to the next. For block-compressed formats a row is a row of
    // 4x4 blocks. The slice pitch below matters to 3D textures.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

// Filled in by Map; the pointer is good until the matching Unmap.
struct D3D11_MAPPED_SUBRESOURCE {
    void *pData;
    // Can be larger than the bytes of texels in a row, so copy row by row using this stride. With
    // 400 bytes of texels and a RowPitch of 512, row 3 starts at byte 1536, not 1200.
    UINT RowPitch;
    UINT DepthPitch;
};

// ViewDimension says which union member is valid. The members overlay one another, so set the
// dimension and fill in the matching member; the same word can be a mip level in one and an array
// slice in another.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union {
        struct {
            UINT FirstElement;
            UINT NumElements;
        } Buffer;
        struct {
            UINT MostDetailedMip;
            // Counts levels starting at MostDetailedMip, and 0xffffffff means all the remaining
            // ones. In a 9-level texture, MostDetailedMip 2 with 0xffffffff sees levels 2 to 8.
            UINT MipLevels;
        } Texture2D;
        struct {
            UINT MostDetailedMip;
            UINT MipLevels;
            // Third word of the union here, but first word in Texture2DMSArray, which has no mip
            // fields. Filling in the wrong one of the two puts a slice number where a mip level is
            // read.
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DArray;
        struct {
            // Multisampled textures have a single mip level, so the view has nothing to choose.
            UINT UnusedField_NothingToDefine;
        } Texture2DMS;
        struct {
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DMSArray;
        struct {
            UINT MostDetailedMip;
            UINT MipLevels;
        } Texture3D;
        struct {
            UINT MostDetailedMip;
            UINT MipLevels;
        } TextureCube;
        struct {
            UINT MostDetailedMip;
            UINT MipLevels;
            // Counts faces while the next field counts cubes. First2DArrayFace 12 with NumCubes 2
            // covers array slices 12 to 23.
            UINT First2DArrayFace;
            UINT NumCubes;
        } TextureCubeArray;
        // Begins with the same two words as Buffer and adds Flags, which is how a raw view is
        // requested. Raw views address the buffer in 4-byte units, so a 256-byte buffer has 64
        // elements.
        struct {
            UINT FirstElement;
            UINT NumElements;
            UINT Flags;
        } BufferEx;
    };
};

// Same scheme as the shader resource view, with ViewDimension choosing the union member, but a
// target names a single MipSlice instead of a range because rendering writes one level at a time.
struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union {
        struct {
            UINT FirstElement;
            UINT NumElements;
        } Buffer;
        struct {
            UINT MipSlice;
        } Texture2D;
        struct {
            UINT MipSlice;
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DArray;
        struct {
            UINT UnusedField_NothingToDefine;
        } Texture2DMS;
        struct {
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DMSArray;
        struct {
            UINT MipSlice;
            // Depth slices of the chosen mip level, not of the top one. A volume 16 deep has 4
            // slices at MipSlice 2, so FirstWSlice there runs from 0 to 3.
            UINT FirstWSlice;
            UINT WSize;
        } Texture3D;
    };
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    // Stands before the union, so the union starts at byte 12 here rather than at byte 8 as in the
    // other view descriptions. Zero gives a writable view.
    UINT Flags;
    union {
        struct {
            UINT MipSlice;
        } Texture2D;
        struct {
            UINT MipSlice;
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DArray;
        struct {
            UINT UnusedField_NothingToDefine;
        } Texture2DMS;
        struct {
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DMSArray;
    };
};

struct D3D11_UNORDERED_ACCESS_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_UAV_DIMENSION ViewDimension;
    union {
        struct {
            UINT FirstElement;
            UINT NumElements;
            // Belongs to the buffer case and lies inside the union. In a Texture2DArray view the
            // same word is ArraySize, so it must not be read before ViewDimension is checked.
            UINT Flags;
        } Buffer;
        struct {
            UINT MipSlice;
        } Texture2D;
        struct {
            UINT MipSlice;
            UINT FirstArraySlice;
            UINT ArraySize;
        } Texture2DArray;
        struct {
            UINT MipSlice;
            UINT FirstWSlice;
            UINT WSize;
        } Texture3D;
    };
};

// MaxAnisotropy counts for anisotropic filters and BorderColor for the border address mode. MinLOD
// and MaxLOD clamp the computed level, so a zeroed description has MaxLOD 0 and stays on the most
// detailed level.
struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    FLOAT MaxLOD;
};

struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    // Decides which winding is the front, and so reverses what CullMode front and back remove.
    BOOL FrontCounterClockwise;
    // An integer in units of the smallest depth step of the bound format, so one value shifts by a
    // different distance on different depth formats. SlopeScaledDepthBias is added in proportion
    // to the slope of the triangle.
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

// Not laid out like Direct3D 12's counterpart, which has logic-operation fields as well, so it has
// to be converted field by field. Three padding bytes follow the one-byte write mask, making 32
// bytes; zero the whole structure before using it in a byte comparison or a hash.
struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    // When FALSE, RenderTarget[0] applies to all targets and the other entries are ignored.
    BOOL IndependentBlendEnable;
    // The length equals D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, and the index is the render target
    // slot.
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// The three operations cover the outcomes in test order: stencil failed, stencil passed but depth
// failed, and both passed. StencilFunc comes last although it is evaluated first.
struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // The read mask is applied to both the reference and the stored value before they are
    // compared; the write mask limits the bits changed. The reference itself is given to
    // OMSetDepthStencilState, so one state object serves many references. Two padding bytes follow
    // these masks.
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_QUERY_DESC {
    D3D11_QUERY Query;
    UINT MiscFlags;
};

// Result of a disjoint query, which brackets a set of timestamps. Seconds are the tick difference
// divided by Frequency: 5000 ticks at 10000000 per second is 0.5 ms. If Disjoint is TRUE the
// counter was not steady and the timestamps in the bracket should be dropped.
struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT {
    UINT64 Frequency;
    BOOL Disjoint;
};

// Describes one vertex attribute. SemanticName and SemanticIndex must match an input of the vertex
// shader whose bytecode is given to CreateInputLayout.
struct D3D11_INPUT_ELEMENT_DESC {
    const char *SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    // D3D11_APPEND_ALIGNED_ELEMENT places the element directly after the previous one in the same
    // slot. A three-float position followed by a two-float coordinate then gives offsets 0 and 12.
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Instances drawn before the element advances: with 2, instances 0 and 1 share a value. It
    // must be 0 for per-vertex data.
    UINT InstanceDataStepRate;
};

// One run of components written to a stream-output buffer. The order of entries is the order in
// the buffer, and an entry with a null SemanticName leaves a gap of ComponentCount components.
struct D3D11_SO_DECLARATION_ENTRY {
    UINT Stream;
    const char *SemanticName;
    UINT SemanticIndex;
    // First component and number of components, with x as 0: start 1 and count 2 write y and z.
    BYTE StartComponent;
    BYTE ComponentCount;
    BYTE OutputSlot;
};

// Three pairs of a count and a pointer. The structure does not own the arrays, and a count of 0
// means that criterion is not used.
struct D3D11_INFO_QUEUE_FILTER_DESC {
    UINT NumCategories;
    D3D11_MESSAGE_CATEGORY *pCategoryList;
    UINT NumSeverities;
    D3D11_MESSAGE_SEVERITY *pSeverityList;
    UINT NumIDs;
    D3D11_MESSAGE_ID *pIDList;
};

struct D3D11_INFO_QUEUE_FILTER {
    D3D11_INFO_QUEUE_FILTER_DESC AllowList;
    D3D11_INFO_QUEUE_FILTER_DESC DenyList;
};

// In C++ a const object at namespace scope is local to its source file unless declared extern, so
// these need a single definition elsewhere to link.
extern const IID IID_ID3D11DeviceChild;
extern const IID IID_ID3D11Resource;
extern const IID IID_ID3D11Buffer;
extern const IID IID_ID3D11Texture2D;
extern const IID IID_ID3D11Texture3D;
extern const IID IID_ID3D11View;
extern const IID IID_ID3D11ShaderResourceView;
extern const IID IID_ID3D11RenderTargetView;
extern const IID IID_ID3D11DepthStencilView;
extern const IID IID_ID3D11UnorderedAccessView;
extern const IID IID_ID3D11SamplerState;
extern const IID IID_ID3D11RasterizerState;
extern const IID IID_ID3D11BlendState;
extern const IID IID_ID3D11DepthStencilState;
extern const IID IID_ID3D11Asynchronous;
extern const IID IID_ID3D11Query;
extern const IID IID_ID3D11Predicate;
extern const IID IID_ID3D11VertexShader;
extern const IID IID_ID3D11HullShader;
extern const IID IID_ID3D11DomainShader;
extern const IID IID_ID3D11GeometryShader;
extern const IID IID_ID3D11PixelShader;
extern const IID IID_ID3D11ComputeShader;
extern const IID IID_ID3D11InputLayout;
extern const IID IID_ID3D11ClassLinkage;
extern const IID IID_ID3D11ClassInstance;
extern const IID IID_ID3D11CommandList;
extern const IID IID_ID3D11DeviceContext;
extern const IID IID_ID3D11Device;
extern const IID IID_ID3D11Debug;
extern const IID IID_ID3D11InfoQueue;

// Declared ahead because GetDevice takes a pointer to it, while the full interface further down
// depends on the child types.
struct ID3D11Device;

// Base of what a device creates. GetDevice returns a counted reference by COM convention, so the
// caller releases it. The system's interface also has private-data methods after GetDevice, so the
// vtable slots differ and objects of the two cannot be mixed.
struct ID3D11DeviceChild : public IUnknown {
    virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device **device) = 0;
};

// The common type for copies, mapping and view creation. Call GetType before treating one as a
// buffer or texture; GetDesc is declared in the derived interfaces because its structure differs
// between them.
struct ID3D11Resource : public ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION *dimension) = 0;
};

struct ID3D11Buffer : public ID3D11Resource {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC *desc) = 0;
};

struct ID3D11Texture2D : public ID3D11Resource {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC *desc) = 0;
};

struct ID3D11Texture3D : public ID3D11Resource {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE3D_DESC *desc) = 0;
};

// GetResource hands back the viewed resource as the base type with a reference for the caller to
// release; GetType on it tells what it is.
struct ID3D11View : public ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetResource(ID3D11Resource **resource) = 0;
};

struct ID3D11ShaderResourceView : public ID3D11View {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC *desc) = 0;
};

struct ID3D11RenderTargetView : public ID3D11View {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_RENDER_TARGET_VIEW_DESC *desc) = 0;
};

struct ID3D11DepthStencilView : public ID3D11View {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC *desc) = 0;
};

struct ID3D11UnorderedAccessView : public ID3D11View {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC *desc) = 0;
};

// State objects cannot be altered once made. To change one setting, read the description with
// GetDesc, edit the copy and create another object.
struct ID3D11SamplerState : public ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_SAMPLER_DESC *desc) = 0;
};

struct ID3D11RasterizerState : public ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_RASTERIZER_DESC *desc) = 0;
};

struct ID3D11BlendState : public ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_BLEND_DESC *desc) = 0;
};

struct ID3D11DepthStencilState : public ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_DEPTH_STENCIL_DESC *desc) = 0;
};

// GetDataSize gives the bytes a result occupies, which is the size to allow for the buffer passed
// to the context's GetData.
struct ID3D11Asynchronous : public ID3D11DeviceChild {
    virtual UINT STDMETHODCALLTYPE GetDataSize() = 0;
};

struct ID3D11Query : public ID3D11Asynchronous {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC *desc) = 0;
};

// Adds no methods, only a distinct type and interface id.
struct ID3D11Predicate : public ID3D11Query {};

// Shaders, input layouts, class linkage and command lists (shader.h, command_list.h).
struct ID3D11VertexShader : public ID3D11DeviceChild {};
// The shader interfaces have no methods of their own, but they remain separate types, so the
// compiler rejects a hull shader passed to PSSetShader.
struct ID3D11HullShader : public ID3D11DeviceChild {};
struct ID3D11DomainShader : public ID3D11DeviceChild {};
struct ID3D11GeometryShader : public ID3D11DeviceChild {};
struct ID3D11PixelShader : public ID3D11DeviceChild {};
struct ID3D11ComputeShader : public ID3D11DeviceChild {};
// Ties vertex buffer slots and offsets to shader inputs, so it can serve different vertex shaders
// that share an input signature.
struct ID3D11InputLayout : public ID3D11DeviceChild {};
struct ID3D11ClassInstance : public ID3D11DeviceChild {};
struct ID3D11ClassLinkage : public ID3D11DeviceChild {};
// Made by FinishCommandList and replayed by ExecuteCommandList.
struct ID3D11CommandList : public ID3D11DeviceChild {
    virtual UINT STDMETHODCALLTYPE GetContextFlags() = 0;
};

// The state of one programmable stage: shader, constant buffers, shader-resource views, samplers.
#define ULM_D3D11_STAGE_METHODS(P, Shader)                                                                   \
    virtual void STDMETHODCALLTYPE P##SetShader(Shader *shader, ID3D11ClassInstance *const *instances,       \
                                                UINT instance_count) = 0;                                    \
    virtual void STDMETHODCALLTYPE P##GetShader(Shader **shader, ID3D11ClassInstance **instances,            \
                                                UINT *instance_count) = 0;                                   \
    virtual void STDMETHODCALLTYPE P##SetConstantBuffers(UINT start, UINT count,                             \
                                                         ID3D11Buffer *const *buffers) = 0;                  \
    virtual void STDMETHODCALLTYPE P##GetConstantBuffers(UINT start, UINT count,                             \
                                                         ID3D11Buffer **buffers) = 0;                        \
    virtual void STDMETHODCALLTYPE P##SetShaderResources(UINT start, UINT count,                             \
                                                         ID3D11ShaderResourceView *const *views) = 0;        \
    virtual void STDMETHODCALLTYPE P##GetShaderResources(UINT start, UINT count,                             \
                                                         ID3D11ShaderResourceView **views) = 0;              \
    virtual void STDMETHODCALLTYPE P##SetSamplers(UINT start, UINT count,                                    \
                                                  ID3D11SamplerState *const *samplers) = 0;                  \
    virtual void STDMETHODCALLTYPE P##GetSamplers(UINT start, UINT count, ID3D11SamplerState **samplers) = 0;

// Setters change what later draws use, not those already issued. Getters return counted references
// by COM convention, so each non-null pointer obtained must be released or the object stays alive.
struct ID3D11DeviceContext : public ID3D11DeviceChild {
    // Pastes the prefix onto eight methods, giving VSSetShader, VSGetShader and so on. The six
    // uses differ only in prefix and shader type, so a change to the macro changes all stages, and
    // their order here sets the vtable order.
    ULM_D3D11_STAGE_METHODS(VS, ID3D11VertexShader)
    ULM_D3D11_STAGE_METHODS(HS, ID3D11HullShader)
    ULM_D3D11_STAGE_METHODS(DS, ID3D11DomainShader)
    ULM_D3D11_STAGE_METHODS(GS, ID3D11GeometryShader)
    ULM_D3D11_STAGE_METHODS(PS, ID3D11PixelShader)
    ULM_D3D11_STAGE_METHODS(CS, ID3D11ComputeShader)

    virtual void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT start, UINT count,
                                                             ID3D11UnorderedAccessView *const *views,
                                                             const UINT *initial_counts) = 0;
    // Compute views have slots of their own, apart from those used by the pixel stage through the
    // output-merger calls.
    virtual void STDMETHODCALLTYPE CSGetUnorderedAccessViews(UINT start, UINT count,
                                                             ID3D11UnorderedAccessView **views) = 0;

    virtual void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout *layout) = 0;
    virtual void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout **layout) = 0;
    // Three parallel arrays of `count` entries: entry i goes to slot start + i. Start 2 with count
    // 3 fills slots 2, 3 and 4 and leaves the others as they were. Strides and offsets are in
    // bytes.
    virtual void STDMETHODCALLTYPE IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers,
                                                      const UINT *strides, const UINT *offsets) = 0;
    virtual void STDMETHODCALLTYPE IAGetVertexBuffers(UINT start, UINT count, ID3D11Buffer **buffers,
                                                      UINT *strides, UINT *offsets) = 0;
    // The format is a 16-bit or 32-bit unsigned integer, and the offset is in bytes, while the
    // start_index of a draw counts indices.
    virtual void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format,
                                                    UINT offset) = 0;
    virtual void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer **buffer, DXGI_FORMAT *format,
                                                    UINT *offset) = 0;
    virtual void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY *topology) = 0;

    // Takes no start slot, so the array describes the bindings from slot 0. An offset of
    // 0xffffffff continues after the data already written to that buffer.
    virtual void STDMETHODCALLTYPE SOSetTargets(UINT count, ID3D11Buffer *const *buffers,
                                                const UINT *offsets) = 0;
    virtual void STDMETHODCALLTYPE SOGetTargets(UINT count, ID3D11Buffer **buffers) = 0;

    // Null selects the default rasterizer state: solid fill, back faces culled, no scissor test.
    virtual void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState *state) = 0;
    virtual void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState **state) = 0;
    // Replaces the whole set: viewports past `count` are no longer bound.
    virtual void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports) = 0;
    // With `viewports` null, *count gets the number bound.
    virtual void STDMETHODCALLTYPE RSGetViewports(UINT *count, D3D11_VIEWPORT *viewports) = 0;
    // Takes effect only while the bound rasterizer state has ScissorEnable set.
    virtual void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D11_RECT *rects) = 0;
    virtual void STDMETHODCALLTYPE RSGetScissorRects(UINT *count, D3D11_RECT *rects) = 0;

    // Binds colour targets and depth together, so passing null for depth unbinds the depth view
    // instead of keeping it. A count of 0 with null depth unbinds everything.
    virtual void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views,
                                                      ID3D11DepthStencilView *depth) = 0;
    virtual void STDMETHODCALLTYPE OMGetRenderTargets(UINT count, ID3D11RenderTargetView **views,
                                                      ID3D11DepthStencilView **depth) = 0;
    // D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL as `count` leaves the targets;
    // D3D11_KEEP_UNORDERED_ACCESS_VIEWS as `uav_count` leaves the views.
    virtual void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(
        UINT count, ID3D11RenderTargetView *const *views, ID3D11DepthStencilView *depth, UINT uav_start,
        UINT uav_count, ID3D11UnorderedAccessView *const *uavs, const UINT *initial_counts) = 0;
    // Pixel-stage unordered access views share slot numbers with render targets, so uav_start is
    // at least the number of targets: with 2 targets bound, views begin at slot 2 or later.
    virtual void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(
        UINT count, ID3D11RenderTargetView **views, ID3D11DepthStencilView **depth, UINT uav_start,
        UINT uav_count, ID3D11UnorderedAccessView **uavs) = 0;
    // A null factor stands for 1, 1, 1, 1. The [4] in the parameter is only documentation, as it
    // is a plain pointer to the compiler, so a shorter array is not caught.
    virtual void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState *state, const FLOAT factor[4],
                                                   UINT sample_mask) = 0;
    virtual void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState **state, FLOAT factor[4],
                                                   UINT *sample_mask) = 0;
    // The stencil reference is context state and not part of the object, so it can change between
    // draws without creating another state.
    virtual void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState *state, UINT reference) = 0;
    virtual void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState **state,
                                                          UINT *reference) = 0;

    // Clears the whole view; viewport and scissor do not limit it.
    virtual void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView *view,
                                                         const FLOAT colour[4]) = 0;
    // Planes not named in `flags` keep their contents, and the value given for them is ignored.
    virtual void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView *view, UINT flags,
                                                         FLOAT depth, UINT8 stencil) = 0;
    // Writes the low bits of the integers without conversion, whereas the float form converts to
    // the view's format. Clearing to an exact bit pattern needs this one.
    virtual void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView *view,
                                                                const UINT values[4]) = 0;
    virtual void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView *view,
                                                                 const FLOAT values[4]) = 0;

    // Gives the CPU a pointer to one subresource. Check the result before using `mapped`, and
    // follow a success with Unmap on the same resource and subresource before the GPU uses it.
    virtual HRESULT STDMETHODCALLTYPE Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type,
                                          UINT flags, D3D11_MAPPED_SUBRESOURCE *mapped) = 0;
    virtual void STDMETHODCALLTYPE Unmap(ID3D11Resource *resource, UINT subresource) = 0;
    // The box is a region of the destination and null means the whole subresource. `data` points
    // at the first texel of that region, not of the full image, and the pitches describe the
    // caller's memory.
    virtual void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *resource, UINT subresource,
                                                     const D3D11_BOX *box, const void *data, UINT row_pitch,
                                                     UINT depth_pitch) = 0;
    virtual void STDMETHODCALLTYPE CopyResource(ID3D11Resource *destination, ID3D11Resource *source) = 0;
    // The box lies in the source and x, y, z give the destination corner. A box from 8 to 24
    // copied to x 100 fills texels 100 to 115. The copy does not scale.
    virtual void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource *destination,
                                                         UINT destination_subresource, UINT x, UINT y, UINT z,
                                                         ID3D11Resource *source, UINT source_subresource,
                                                         const D3D11_BOX *box) = 0;
    // The texture must have been created with D3D11_RESOURCE_MISC_GENERATE_MIPS and with both
    // render target and shader resource binding. Lower levels are built from the most detailed
    // level of the view.
    virtual void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView *view) = 0;
    // Averages a multisampled subresource into a single-sampled one. `format` says how to
    // interpret the texels, which is needed when the textures were created typeless.
    virtual void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource *destination,
                                                      UINT destination_subresource, ID3D11Resource *source,
                                                      UINT source_subresource, DXGI_FORMAT format) = 0;

    // Opens the range a query measures. Event and timestamp queries mark a moment and take End
    // alone.
    virtual void STDMETHODCALLTYPE Begin(ID3D11Asynchronous *async) = 0;
    // GetData is meaningful after this call, and the result arrives later, once the GPU has passed
    // this point.
    virtual void STDMETHODCALLTYPE End(ID3D11Asynchronous *async) = 0;
    // S_OK when the result is ready (and copied to `data`), S_FALSE while it is not. Without
    // D3D11_ASYNC_GETDATA_DONOTFLUSH the call submits pending work, so polling ends.
    virtual HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous *async, void *data, UINT size,
                                              UINT flags) = 0;

    virtual void STDMETHODCALLTYPE Draw(UINT vertex_count, UINT start_vertex) = 0;
    // base_vertex is added to each index after it is read and may be negative: index 10 with base
    // -4 fetches vertex 6. It lets several meshes share a vertex buffer without rewriting their
    // indices.
    virtual void STDMETHODCALLTYPE DrawIndexed(UINT index_count, UINT start_index, INT base_vertex) = 0;
    // start_instance offsets the fetch of per-instance vertex data; the instance id seen by the
    // shader still starts at 0.
    virtual void STDMETHODCALLTYPE DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex,
                                                 UINT start_instance) = 0;
    virtual void STDMETHODCALLTYPE DrawIndexedInstanced(UINT index_count, UINT instance_count,
                                                        UINT start_index, INT base_vertex,
                                                        UINT start_instance) = 0;
    // Counts thread groups, not threads. With 8x8 groups, a 1920x1080 image takes 240 by 135 by 1.
    // A zero in any argument runs nothing.
    virtual void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) = 0;
    // With restore_state FALSE the context is left in its default state afterwards, so the caller
    // must bind everything again; TRUE puts back what was bound before.
    virtual void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList *list, BOOL restore_state) = 0;
    // Ends the recording of a deferred context and returns it as a list; it fails on an immediate
    // context. Here restore_state concerns the deferred context's own state for its next
    // recording.
    virtual HRESULT STDMETHODCALLTYPE FinishCommandList(BOOL restore_state, ID3D11CommandList **list) = 0;

    // Unbinds everything and returns to the defaults, which also drops the references that
    // bindings hold on objects.
    virtual void STDMETHODCALLTYPE ClearState() = 0;
    // Submits queued work without waiting for it to finish; waiting takes an event query.
    virtual void STDMETHODCALLTYPE Flush() = 0;
    // Tells an immediate context from a deferred one. It is unrelated to the GetType of a
    // resource, which returns through a pointer.
    virtual D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() = 0;
    virtual UINT STDMETHODCALLTYPE GetContextFlags() = 0;
};

// Derives straight from IUnknown, as it is not a child of a device. The creation methods report
// failure through the HRESULT and deliver through the last parameter, with one reference owned by
// the caller.
struct ID3D11Device : public IUnknown {
    // `data` may be null, leaving the contents undefined, except for immutable buffers, which
    // cannot be filled later.
    virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC *desc,
                                                   const D3D11_SUBRESOURCE_DATA *data,
                                                   ID3D11Buffer **buffer) = 0;
    // `data` is null or an array with MipLevels * ArraySize entries. A six-face cube with 9 levels
    // needs 54, and a shorter array would be read past its end.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc,
                                                      const D3D11_SUBRESOURCE_DATA *data,
                                                      ID3D11Texture2D **texture) = 0;
    // Takes one `data` entry per mip level, and its SysMemSlicePitch gives the distance between
    // depth slices.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC *desc,
                                                      const D3D11_SUBRESOURCE_DATA *data,
                                                      ID3D11Texture3D **texture) = 0;
    // A null `desc` makes a view of the whole resource in its own format, which cannot work for a
    // typeless one. The resource must have been created with the matching bind flag.
    virtual HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource *resource,
                                                               const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                                               ID3D11ShaderResourceView **view) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource *resource,
                                                                const D3D11_UNORDERED_ACCESS_VIEW_DESC *desc,
                                                                ID3D11UnorderedAccessView **view) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource *resource,
                                                             const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                                             ID3D11RenderTargetView **view) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource *resource,
                                                             const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
                                                             ID3D11DepthStencilView **view) = 0;
    // The bytecode is that of a vertex shader, whose input signature the elements are matched
    // against. It is therefore needed here as well as in CreateVertexShader, and must be kept
    // until both calls are done.
    virtual HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                                                        const void *bytecode, SIZE_T size,
                                                        ID3D11InputLayout **layout) = 0;
    // `size` is the length of the bytecode in bytes. `linkage` may be null when the shader uses no
    // class instances.
    virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const void *bytecode, SIZE_T size,
                                                         ID3D11ClassLinkage *linkage,
                                                         ID3D11VertexShader **shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void *bytecode, SIZE_T size,
                                                           ID3D11ClassLinkage *linkage,
                                                           ID3D11GeometryShader **shader) = 0;
    // `strides` gives the bytes per vertex for each output buffer. rasterized_stream picks the
    // stream that goes on to the rasterizer, or D3D11_SO_NO_RASTERIZED_STREAM for none.
    virtual HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(
        const void *bytecode, SIZE_T size, const D3D11_SO_DECLARATION_ENTRY *entries, UINT entry_count,
        const UINT *strides, UINT stride_count, UINT rasterized_stream, ID3D11ClassLinkage *linkage,
        ID3D11GeometryShader **shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const void *bytecode, SIZE_T size,
                                                        ID3D11ClassLinkage *linkage,
                                                        ID3D11PixelShader **shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateHullShader(const void *bytecode, SIZE_T size,
                                                       ID3D11ClassLinkage *linkage,
                                                       ID3D11HullShader **shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDomainShader(const void *bytecode, SIZE_T size,
                                                         ID3D11ClassLinkage *linkage,
                                                         ID3D11DomainShader **shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateComputeShader(const void *bytecode, SIZE_T size,
                                                          ID3D11ClassLinkage *linkage,
                                                          ID3D11ComputeShader **shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC *desc,
                                                       ID3D11BlendState **state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc,
                                                              ID3D11DepthStencilState **state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc,
                                                            ID3D11RasterizerState **state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC *desc,
                                                         ID3D11SamplerState **state) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC *desc, ID3D11Query **query) = 0;
    // The returned context records for this device; its work reaches the GPU when the finished
    // list is executed on the immediate context.
    virtual HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT flags, ID3D11DeviceContext **context) = 0;
    virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() = 0;
    virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0;
    // S_OK while the device works; the reason once it is removed.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() = 0;
    // Returns the device's single immediate context, not another one, with a reference added for
    // the caller to release.
    virtual void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext **context) = 0;
};

// Answered only by devices made with D3D11_CREATE_DEVICE_DEBUG. There is no debug layer behind it:
// the report lists nothing.
enum D3D11_RLDO_FLAGS { D3D11_RLDO_SUMMARY = 1, D3D11_RLDO_DETAIL = 2 };
// A separate interface and not a base of ID3D11Device, so it is reached through QueryInterface
// with IID_ID3D11Debug, and the caller must cope with that failing.
struct ID3D11Debug : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ReportLiveDeviceObjects(D3D11_RLDO_FLAGS flags) = 0;
};

// Keeps what is set and stores no messages (there is no debug layer to send any).
struct ID3D11InfoQueue : public IUnknown {
    // The setting is held per severity: enabling it for errors does not enable it for corruption,
    // so set each level wanted.
    virtual HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable) = 0;
    virtual BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(const D3D11_INFO_QUEUE_FILTER *filter) = 0;
    virtual void STDMETHODCALLTYPE ClearStorageFilter() = 0;
    virtual UINT64 STDMETHODCALLTYPE GetNumStoredMessages() = 0;
};

// A device on `adapter` (a platform/dxgi adapter; null takes the first). The level obtained is the
// first of `levels` the device reaches (null: 11_0, 10_1, 10_0, 9_3, 9_2, 9_1); the layer reaches
// 11_0 and below. The driver type must be UNKNOWN with an adapter and HARDWARE without one.
HRESULT D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driver_type, void *software, UINT flags,
                          const D3D_FEATURE_LEVEL *levels, UINT level_count, UINT sdk_version,
                          ID3D11Device **device, D3D_FEATURE_LEVEL *obtained, ID3D11DeviceContext **context);
