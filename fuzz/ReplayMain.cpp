// Runs a fuzz target's function once over each input of its corpus, as libFuzzer does when given
// files, in builds without libFuzzer: the sanitizer build's tests replay every corpus this way.
//
//   TARGET [-max_len=BYTES] [-timeout=SECONDS] FILE_OR_FOLDER...
//
// A folder stands for the files in it (not those whose names start with a dot), in name order. An
// input longer than max_len is cut to it; one that takes longer than the timeout, or after which
// the process holds more than the memory limit, fails the run as a finding of libFuzzer's would.
// Other options in libFuzzer's form are accepted and ignored, so that a target's options file can
// be passed whole.

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// libFuzzer's default limits: a single allocation above them is a finding, as is a larger peak.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=2048:allocator_may_return_null=0";
}

namespace {

constexpr long kMemoryLimitMiB = 2048;

// The input being run, for the timeout's report; written before each input, read by the handler.
char currentInput[4096];

void reportTimeout(int)
{
    static constexpr char kPrefix[] = "\n*** timeout: the input took longer than the time limit: ";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
    written = write(STDERR_FILENO, currentInput, std::strlen(currentInput));
    written = write(STDERR_FILENO, "\n", 1);
    _exit(70);
}

bool readOption(std::string_view argument, std::string_view name, long& value)
{
    if (!argument.starts_with(name))
        return false;
    value = std::strtol(std::string(argument.substr(name.size())).c_str(), nullptr, 10);
    return true;
}

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& path)
{
    if (!std::filesystem::is_directory(path))
        return {path};
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.'))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    long maxLength = 0;
    long timeout = 0;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (readOption(argument, "-max_len=", maxLength) || readOption(argument, "-timeout=", timeout))
            continue;
        if (argument.starts_with('-'))
            continue;
        for (std::filesystem::path& input : inputsOf(argument))
            inputs.push_back(std::move(input));
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [-max_len=BYTES] [-timeout=SECONDS] FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }

    LLVMFuzzerInitialize(&argc, &argv);
    std::signal(SIGALRM, reportTimeout);
    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (!file.eof() && file.fail()) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        if (maxLength > 0 && bytes.size() > std::size_t(maxLength))
            bytes.resize(std::size_t(maxLength));

        std::snprintf(currentInput, sizeof currentInput, "%s", input.c_str());
        alarm(unsigned(timeout));
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        alarm(0);
        if (peakMemoryMiB() > kMemoryLimitMiB) {
            std::fprintf(stderr, "\n*** out of memory: %ld MiB after %s (limit %ld MiB)\n", peakMemoryMiB(),
                         input.c_str(), kMemoryLimitMiB);
            return 71;
        }
    }
    std::printf("%zu inputs passed\n", inputs.size());
    return 0;
}
