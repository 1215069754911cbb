/*
 * Defines the interface ids of the Direct3D 11 layer from one fixed GUID pattern, adding a small
 * number to its first field while the remaining fields stay the same. Two interfaces are told
 * apart by that number alone, so a number used twice would make two ids compare equal. The macro
 * exists for this list and is undefined after it.
 */
#include "d3d11/d3d11.h"

// Our own ids, one range: the layer's interfaces are private to the process.
#define ULM_D3D11_IID(name, n)                                                                               \
    const IID name = {0x3b6f2a40 + (n), 0x7d19, 0x4e8a, {0xb2, 0x5c, 0x13, 0x90, 0xa7, 0x4e, 0x6d, 0x21}}
// The number is added arithmetically: 10 gives a first field of 0x3b6f2a4a, and 30 gives
// 0x3b6f2a5e.
ULM_D3D11_IID(IID_ID3D11DeviceChild, 0);
ULM_D3D11_IID(IID_ID3D11Resource, 1);
ULM_D3D11_IID(IID_ID3D11Buffer, 2);
ULM_D3D11_IID(IID_ID3D11Texture2D, 3);
ULM_D3D11_IID(IID_ID3D11Texture3D, 4);
ULM_D3D11_IID(IID_ID3D11View, 5);
ULM_D3D11_IID(IID_ID3D11ShaderResourceView, 6);
ULM_D3D11_IID(IID_ID3D11RenderTargetView, 7);
ULM_D3D11_IID(IID_ID3D11DepthStencilView, 8);
ULM_D3D11_IID(IID_ID3D11UnorderedAccessView, 9);
ULM_D3D11_IID(IID_ID3D11SamplerState, 10);
ULM_D3D11_IID(IID_ID3D11RasterizerState, 11);
ULM_D3D11_IID(IID_ID3D11BlendState, 12);
ULM_D3D11_IID(IID_ID3D11DepthStencilState, 13);
ULM_D3D11_IID(IID_ID3D11Asynchronous, 14);
ULM_D3D11_IID(IID_ID3D11Query, 15);
ULM_D3D11_IID(IID_ID3D11Predicate, 16);
ULM_D3D11_IID(IID_ID3D11VertexShader, 17);
ULM_D3D11_IID(IID_ID3D11HullShader, 18);
ULM_D3D11_IID(IID_ID3D11DomainShader, 19);
ULM_D3D11_IID(IID_ID3D11GeometryShader, 20);
ULM_D3D11_IID(IID_ID3D11PixelShader, 21);
ULM_D3D11_IID(IID_ID3D11ComputeShader, 22);
ULM_D3D11_IID(IID_ID3D11InputLayout, 23);
ULM_D3D11_IID(IID_ID3D11ClassLinkage, 24);
ULM_D3D11_IID(IID_ID3D11ClassInstance, 25);
ULM_D3D11_IID(IID_ID3D11CommandList, 26);
ULM_D3D11_IID(IID_ID3D11DeviceContext, 27);
ULM_D3D11_IID(IID_ID3D11Device, 28);
ULM_D3D11_IID(IID_ID3D11Debug, 29);
ULM_D3D11_IID(IID_ID3D11InfoQueue, 30);
#undef ULM_D3D11_IID
