#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarrowen::test {

// Reads back the minidumps the engine writes: the streams the tests look at, every read bounded
// by the file's size.
struct Minidump {
    struct Thread {
        uint32_t id;
        uint64_t rip, rsp;
        uint64_t stack_start;
        uint32_t stack_size;
    };
    struct Module {
        uint64_t base;
        uint32_t size;
        std::string path;
        std::vector<uint8_t> build_id;
    };

    std::vector<uint8_t> bytes;
    uint64_t flags = 0;
    uint16_t architecture = 0;
    uint32_t platform = 0;
    std::vector<Thread> threads;
    std::vector<Module> modules;
    uint32_t exception_thread = 0, exception_code = 0;
    uint64_t exception_address = 0, exception_rip = 0;
    std::vector<uint64_t> exception_parameters;
    std::vector<std::pair<uint64_t, uint32_t>> memory; // start, size
    std::string maps;
    std::string error;

    template <typename T> T read(uint64_t at) {
        T v{};
        if (at + sizeof(T) > bytes.size()) {
            error = "read past the end";
            return v;
        }
        memcpy(&v, bytes.data() + at, sizeof(T));
        return v;
    }

    std::string read_string(uint32_t rva) {
        uint32_t length = read<uint32_t>(rva);
        std::string out;
        for (uint32_t i = 0; i + 2 <= length; i += 2) {
            uint32_t c = read<uint16_t>(rva + 4 + i);
            if (c >= 0xD800 && c < 0xDC00) { // a surrogate pair
                uint32_t low = read<uint16_t>(rva + 4 + i + 2);
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | c >> 6);
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += char(0xE0 | c >> 12);
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xF0 | c >> 18);
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // The x86-64 context's instruction and stack pointers.
    void read_context(uint32_t rva, uint64_t &rip, uint64_t &rsp) {
        rip = read<uint64_t>(rva + 0xF8);
        rsp = read<uint64_t>(rva + 0x98);
    }

    bool load(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (read<uint32_t>(0) != 0x504D444D) {
            error = "not a minidump";
            return false;
        }
        uint32_t count = read<uint32_t>(8), directory = read<uint32_t>(12);
        flags = read<uint64_t>(24);
        for (uint32_t i = 0; i < count && error.empty(); ++i) {
            uint64_t entry = directory + uint64_t(i) * 12;
            uint32_t type = read<uint32_t>(entry), size = read<uint32_t>(entry + 4),
                     rva = read<uint32_t>(entry + 8);
            if (type == 3) { // thread list
                for (uint32_t t = 0, n = read<uint32_t>(rva); t < n && error.empty(); ++t) {
                    uint64_t at = rva + 4 + uint64_t(t) * 48;
                    Thread th;
                    th.id = read<uint32_t>(at);
                    th.stack_start = read<uint64_t>(at + 24);
                    th.stack_size = read<uint32_t>(at + 32);
                    read_context(read<uint32_t>(at + 44), th.rip, th.rsp);
                    threads.push_back(th);
                }
            } else if (type == 4) { // module list
                for (uint32_t m = 0, n = read<uint32_t>(rva); m < n && error.empty(); ++m) {
                    uint64_t at = rva + 4 + uint64_t(m) * 108;
                    Module mod;
                    mod.base = read<uint64_t>(at);
                    mod.size = read<uint32_t>(at + 8);
                    mod.path = read_string(read<uint32_t>(at + 20));
                    uint32_t cv_size = read<uint32_t>(at + 76), cv_rva = read<uint32_t>(at + 80);
                    if (cv_size >= 4 && read<uint32_t>(cv_rva) == 0x4270454C &&
                        cv_rva + cv_size <= bytes.size())
                        mod.build_id.assign(bytes.begin() + cv_rva + 4, bytes.begin() + cv_rva + cv_size);
                    modules.push_back(mod);
                }
            } else if (type == 5) { // memory list
                for (uint32_t r = 0, n = read<uint32_t>(rva); r < n && error.empty(); ++r) {
                    uint64_t at = rva + 4 + uint64_t(r) * 16;
                    memory.push_back({read<uint64_t>(at), read<uint32_t>(at + 8)});
                }
            } else if (type == 6) { // exception
                exception_thread = read<uint32_t>(rva);
                exception_code = read<uint32_t>(rva + 8);
                exception_address = read<uint64_t>(rva + 24);
                uint32_t n = read<uint32_t>(rva + 32);
                for (uint32_t p = 0; p < n && p < 15; ++p)
                    exception_parameters.push_back(read<uint64_t>(rva + 40 + p * 8));
                uint64_t rsp;
                read_context(read<uint32_t>(rva + 164), exception_rip, rsp);
            } else if (type == 7) { // system information
                architecture = read<uint16_t>(rva);
                platform = read<uint32_t>(rva + 20);
            } else if (type == 0x47670009 && uint64_t(rva) + size <= bytes.size()) {
                maps.assign(reinterpret_cast<const char *>(bytes.data()) + rva, size);
            }
        }
        return error.empty();
    }

    const Module *module_at(uint64_t address) const {
        for (const Module &m : modules)
            if (address >= m.base && address < m.base + m.size) return &m;
        return nullptr;
    }
    const Thread *thread(uint32_t id) const {
        for (const Thread &t : threads)
            if (t.id == id) return &t;
        return nullptr;
    }
};

} // namespace tarrowen::test
