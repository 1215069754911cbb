/*
 * Defines the interface ids that queries are compared with. They differ only in the first field, a
 * base plus n: IID_IDXGIFactory5 has n = 10, giving 0x7a3c0d1a. Each n must stay unique, or two
 * interfaces would answer to the same id.
 */
#include "dxgi/dxgi.h"

// Our own ids, one range: the layer's interfaces are private to the process.
#define ULM_DXGI_IID(name, n)                                                                                \
    const IID name = {0x7a3c0d10 + (n), 0x51e2, 0x4c0b, {0x9a, 0x31, 0x6e, 0x44, 0x0f, 0x2d, 0x8b, 0x17}}
ULM_DXGI_IID(IID_IDXGIObject, 0);
ULM_DXGI_IID(IID_IDXGIOutput, 1);
ULM_DXGI_IID(IID_IDXGIAdapter, 2);
ULM_DXGI_IID(IID_IDXGIFactory, 3);
ULM_DXGI_IID(IID_IDXGIFactory1, 4);
ULM_DXGI_IID(IID_IDXGIFactory2, 5);
ULM_DXGI_IID(IID_IDXGISwapChain, 6);
ULM_DXGI_IID(IID_IDXGISwapChain1, 7);
ULM_DXGI_IID(IID_IDXGISwapChain3, 8);
ULM_DXGI_IID(IID_IDXGIFactory4, 9);
ULM_DXGI_IID(IID_IDXGIFactory5, 10);
ULM_DXGI_IID(IID_IDXGIDevice, 11);
ULM_DXGI_IID(IID_IDXGISwapChainSource, 12);
#undef ULM_DXGI_IID
