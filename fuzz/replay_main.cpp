// Runs a fuzz target's entry point over files, without libFuzzer: the sanitizer builds use it
// to keep every target compiling with the main compiler and to replay inputs under ASan and
// UBSan. Arguments are files or folders (every regular file inside, in name order); an empty
// input and a few short ones always run first, since parsers most often fail at the start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runOne(const std::vector<std::uint8_t>& bytes) {
    // A null pointer for the empty input, as libFuzzer may pass.
    LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

bool readFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::vector<std::uint8_t>> builtIn = {
        {},
        {0},
        std::vector<std::uint8_t>(64, 0),
        std::vector<std::uint8_t>(64, 0xFF),
        {'8', 'B', 'P', 'S', 0, 1},
        {'8', 'B', 'P', 'T', 0, 1, 0, 0, 0, 1},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
        {0xFF, 0xD8, 0xFF},
        {'I', 'I', 42, 0, 8, 0, 0, 0},
        {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
        {'%', 'P', 'D', 'F', '-', '1', '.', '4'},
    };
    for (const auto& input : builtIn) {
        runOne(input);
    }
    std::size_t count = builtIn.size();
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code error;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
                if (entry.is_regular_file(error)) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(arg);
        }
        for (const auto& file : files) {
            if (!readFile(file, bytes)) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            runOne(bytes);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
