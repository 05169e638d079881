// Runs a fuzz target's entry point over files, without libFuzzer: the sanitizer builds use it
// to keep every target compiling with the main compiler and to replay its real inputs under
// ASan and UBSan. Every target is linked into this one program; the first argument names the
// one to run. An empty input and a few short ones always run first, since parsers most often
// fail at the start.
//
// Arguments after the target's name, in any order:
//   <path>                     a file, or a folder whose regular files run in name order;
//                              it must exist
//   --optional <path>          the same, skipped with a note when absent (the target's own
//                              seed folder, its folder of past findings)
//   --corpus <folder> <exts>   the files below folder (recursively, in path order) whose
//                              extension is one of the comma-separated exts (psd,psb);
//                              skipped with a note when the folder is absent
//   --shard <i>/<n>            of the --corpus files, only the i-th of every n (0-based), so
//                              that a large corpus can run as several tests at once
//   --time-limit <seconds>     the most one input may take (10, as libFuzzer's -timeout)
//   --memory-limit <MB>        the most the process may hold resident, and the largest one
//                              allocation, while an input runs (2048, as libFuzzer's
//                              -rss_limit_mb and -malloc_limit_mb)
// Each file's name is printed before it runs, so that a crash names its input. An input over
// a limit ends the run with its name and status 1: a hang or a bomb is a failure, not a
// slow test.
#include "FuzzTarget.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QV_REPLAY_MALLOC_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_REPLAY_MALLOC_HOOKS 1
#endif
#endif
#ifdef QV_REPLAY_MALLOC_HOOKS
// The sanitizer runtimes of both compilers have it; only clang ships its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

namespace fs = std::filesystem;

// Filled by the targets' static initialisers, before main.
std::map<std::string, qvfuzz::Entry, std::less<>>& targets() {
    static std::map<std::string, qvfuzz::Entry, std::less<>> all;
    return all;
}

// The per-input limits, watched from a thread of their own while an input runs.
struct ReplayLimits {
    std::chrono::seconds time{10};
    std::size_t megabytes = 2048;
};
ReplayLimits g_replayLimits;
// The input running now (a name for the report) and when it began.
std::atomic<const char*> g_replayInput{nullptr};
std::atomic<std::int64_t> g_replayStartNanoseconds{0};

std::int64_t replayNowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void failOverLimit(const char* what) {
    const char* input = g_replayInput.load();
    std::fprintf(stderr, "replay: %s on input %s\n", what, input ? input : "(built in)");
    std::fflush(stderr);
    std::_Exit(1);
}

std::size_t replayResidentMegabytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return 0;
    }
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

void watchReplayLimits() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::int64_t start = g_replayStartNanoseconds.load();
        if (start != 0 && replayNowNanoseconds() - start >
                              std::chrono::duration_cast<std::chrono::nanoseconds>(g_replayLimits.time).count()) {
            failOverLimit("timeout");
        }
        if (replayResidentMegabytes() > g_replayLimits.megabytes) {
            failOverLimit("out of memory (resident)");
        }
    }
}

#ifdef QV_REPLAY_MALLOC_HOOKS
// A bomb often asks for its gigabytes in one piece, long before it touches them.
void replayMallocHook(const volatile void*, std::size_t size) {
    if (size > g_replayLimits.megabytes * 1024 * 1024) {
        failOverLimit("out of memory (one allocation)");
    }
}
void replayFreeHook(const volatile void*) {}
#endif

void runOne(qvfuzz::Entry entry, const std::vector<std::uint8_t>& bytes) {
    g_replayStartNanoseconds.store(replayNowNanoseconds());
    // A null pointer for the empty input, as libFuzzer may pass.
    entry(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    g_replayStartNanoseconds.store(0);
}

bool readFile(const fs::path& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The regular files of a folder in name order, or the path itself.
std::vector<fs::path> filesOf(const fs::path& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        return {path};
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> splitExtensions(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string ext(list.substr(0, comma));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!ext.empty()) {
            out.push_back("." + ext);
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return out;
}

std::vector<fs::path> corpusFiles(const fs::path& folder, const std::vector<std::string>& extensions) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) {
            continue;
        }
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

int usage(const char* message) {
    std::fprintf(stderr, "replay: %s\n", message);
    return 2;
}

} // namespace

bool qvfuzz::registerTarget(const char* name, Entry entry) {
    targets().emplace(name, entry);
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage("the first argument names the fuzz target");
    }
    const auto target = targets().find(std::string_view(argv[1]));
    if (target == targets().end()) {
        return usage("no such fuzz target");
    }
    const qvfuzz::Entry entry = target->second;
    struct Corpus {
        fs::path folder;
        std::vector<std::string> extensions;
    };
    std::vector<fs::path> required;
    std::vector<fs::path> optional;
    std::vector<Corpus> corpora;
    long shardIndex = 0, shardCount = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--optional") {
            if (++i >= argc) {
                return usage("--optional needs a path");
            }
            optional.emplace_back(argv[i]);
        } else if (arg == "--corpus") {
            if (i + 2 >= argc) {
                return usage("--corpus needs a folder and extensions");
            }
            corpora.push_back({argv[i + 1], splitExtensions(argv[i + 2])});
            i += 2;
        } else if (arg == "--time-limit" || arg == "--memory-limit") {
            long value = 0;
            if (++i >= argc || std::sscanf(argv[i], "%ld", &value) != 1 || value < 1) {
                return usage("--time-limit and --memory-limit need a positive number");
            }
            if (arg == "--time-limit") {
                g_replayLimits.time = std::chrono::seconds(value);
            } else {
                g_replayLimits.megabytes = static_cast<std::size_t>(value);
            }
        } else if (arg == "--shard") {
            if (++i >= argc || std::sscanf(argv[i], "%ld/%ld", &shardIndex, &shardCount) != 2 || shardCount < 1 ||
                shardIndex < 0 || shardIndex >= shardCount) {
                return usage("--shard needs i/n with 0 <= i < n");
            }
        } else {
            required.emplace_back(arg);
        }
    }

#ifdef QV_REPLAY_MALLOC_HOOKS
    __sanitizer_install_malloc_and_free_hooks(replayMallocHook, replayFreeHook);
#endif
    std::thread(watchReplayLimits).detach();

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
        runOne(entry, input);
    }

    std::vector<fs::path> files;
    for (const fs::path& path : required) {
        std::error_code error;
        if (!fs::exists(path, error)) {
            std::fprintf(stderr, "replay: no such input %s\n", path.c_str());
            return 1;
        }
        const auto found = filesOf(path);
        files.insert(files.end(), found.begin(), found.end());
    }
    for (const fs::path& path : optional) {
        std::error_code error;
        if (!fs::exists(path, error)) {
            std::printf("skipped %s: absent\n", path.c_str());
            continue;
        }
        const auto found = filesOf(path);
        files.insert(files.end(), found.begin(), found.end());
    }
    std::size_t fromCorpus = 0;
    for (const Corpus& corpus : corpora) {
        std::error_code error;
        if (!fs::is_directory(corpus.folder, error)) {
            std::printf("skipped corpus %s: absent\n", corpus.folder.c_str());
            continue;
        }
        const auto found = corpusFiles(corpus.folder, corpus.extensions);
        for (std::size_t k = 0; k < found.size(); ++k) {
            if (static_cast<long>(k % static_cast<std::size_t>(shardCount)) == shardIndex) {
                files.push_back(found[k]);
                ++fromCorpus;
            }
        }
    }

    std::vector<std::uint8_t> bytes;
    for (const fs::path& file : files) {
        if (!readFile(file, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        g_replayInput.store(file.c_str());
        runOne(entry, bytes);
        g_replayInput.store(nullptr);
    }
    std::printf("replayed %zu inputs: %zu built in, %zu files, %zu of them from the shared corpus\n",
                builtIn.size() + files.size(), builtIn.size(), files.size(), fromCorpus);
    return 0;
}
