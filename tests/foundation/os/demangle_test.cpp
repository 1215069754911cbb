#include "foundation/os/callstack.h"
#include "foundation/os/address_sanitizer.h"
#include "foundation/os/demangle.h"

#include <cstdlib>
#include <cxxabi.h>
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

// What the runtime's own demangler makes of a name; empty when it refuses.
std::string reference(const char *name) {
    int status = 0;
    char *text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : "";
    free(text);
    return out;
}

// Every C++ name in the test program's own symbol table.
std::vector<std::string> own_symbol_names() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(file.data());
    const auto *sections = reinterpret_cast<const Elf64_Shdr *>(file.data() + eh->e_shoff);
    for (u32 i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_SYMTAB) continue;
        const Elf64_Shdr &strings = sections[sections[i].sh_link];
        const auto *symbols = reinterpret_cast<const Elf64_Sym *>(file.data() + sections[i].sh_offset);
        for (u64 s = 0; s < sections[i].sh_size / sizeof(Elf64_Sym); ++s) {
            const char *name = file.data() + strings.sh_offset + symbols[s].st_name;
            if (name[0] == '_' && name[1] == 'Z') names.push_back(name);
        }
    }
    return names;
}

[[maybe_unused]] __attribute__((noinline)) int named_for_the_lookup(int x) {
    return x * 3 + 1;
}

} // namespace

TEST(Demangle, NamesOfTheCommonFormsReadAsTheRuntimeReadsThem) {
    const char *names[] = {
        "_ZN12_GLOBAL__N_110crash_hereEv",
        "_ZNK8tarrowen5ArrayIiE4sizeEv",
        "_ZNSt6vectorIiSaIiEE9push_backERKi",
        "_Z3fooIiEvT_",
        "_ZSt9use_facetIKSt5ctypeIcEERKT_RKSt6locale", // const of a parameter that is already const
        "_ZN3foo3barEPKcRKSt6vectorIiSaIiEE.cold",
        "_ZN8tarrowen2os6demangleEPKcPcj",
        "_ZN1A1BC2ERKS0_",
        "_ZN1AD1Ev",
        "_ZN1AplERKS_",
        "_ZTV3Foo",
        "_ZZN1A1fEvE5count",
        "_ZN3FooIJEE1fEv",
        "_ZN3FooIJicEE1fEOS0_",
        "_ZN1AIiLi3EE1gEb.constprop.0.isra.0",
    };
    char out[512];
    for (const char *name : names) {
        ASSERT_TRUE(os::demangle(name, out, sizeof out)) << name;
        EXPECT_EQ(out, reference(name)) << name;
    }
    // Forms it does not know, and text that does not fit, are refused rather than shown wrong.
    EXPECT_FALSE(os::demangle("_Z1fPFviE", out, sizeof out));
    EXPECT_FALSE(os::demangle("_ZN8tarrowen2os6demangleEPKcPcj", out, 10));
    EXPECT_FALSE(os::demangle("main", out, sizeof out));
    EXPECT_FALSE(os::demangle("_ZN3foo", out, sizeof out));
}

// Whatever it accepts among the thousands of names of a real program must read exactly as the
// runtime's demangler reads it.
TEST(Demangle, EveryAcceptedNameOfThisProgramMatchesTheRuntime) {
    const std::vector<std::string> names = own_symbol_names();
    ASSERT_FALSE(names.empty());
    std::vector<std::string> wrong;
    char out[4096];
    for (const std::string &name : names) {
        if (!os::demangle(name.c_str(), out, sizeof out)) continue;
        const std::string expected = reference(name.c_str());
        if (out != expected && wrong.size() < 20)
            wrong.push_back(name + "\n  ours:    " + out + "\n  runtime: " + expected);
    }
    for (const std::string &w : wrong)
        ADD_FAILURE() << w;
}

#if defined(TW_ADDRESS_SANITIZER)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

// The crash report looks names up inside the signal handler; a lookup that allocated would hang
// when the fault happened under the allocator's lock.
TEST(Demangle, LookingASymbolUpAllocatesNothing) {
    __sanitizer_install_malloc_and_free_hooks([](const volatile void *, size_t) { allocations += counting; },
                                              [](const volatile void *) { allocations += counting; });
    char name[512];
    counting = true;
    const bool found = os::symbol_name(u64(&named_for_the_lookup) + 2, name, sizeof name);
    counting = false;
    ASSERT_TRUE(found);
    EXPECT_STREQ(name, "(anonymous namespace)::named_for_the_lookup(int)");
    EXPECT_EQ(allocations, 0);
}
#endif
