/*
 * Times decoding of large generated chat and embeddings answers against running the jq process
 * over the same bytes, and times building an image-edit form body against a plain copy of its
 * bytes. Generated documents are cached by generator and size, so the decoder and jq runs of one
 * size read identical text. The generators draw from a linear congruential sequence with fixed
 * seeds, so every run sees the same bytes. The jq benchmarks skip themselves when jq cannot be
 * run.
 */
#include "ai/model/ChatResult.h"
#include "ai/model/Embeddings.h"
#include "ai/model/ImageEdits.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed unchanged to the spawned jq.
extern char** environ;

using namespace quillery;
using namespace quillery::ai;

namespace {

// A linear congruential step; the shift drops the low bits, which repeat with short periods under
// a power-of-two modulus.
std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A chat answer whose one message holds about `bytes` of text: words, line breaks, quotes,
// backslashes, non-ASCII letters and emoji, escaped as the service escapes them.
std::string chatAnswer(std::size_t bytes)
{
    // The words are written as they appear inside a JSON string, escapes included, so the decoder
    // has to unescape them; the non-ASCII words are raw UTF-8 bytes.
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "\\\"quoted\\\"", "a\\\\b",
                                        "\\n", "x/y", "\xf0\x9f\x98\x80", "\\u00e9", "42."};
    std::string content;
    content.reserve(bytes + 32);
    std::uint32_t state = 7;
    // The loop stops at the first size at or above bytes, so the text runs over by at most one
    // word and a space, which the extra 32 bytes reserved cover.
    while (content.size() < bytes) {
        content += words[nextRandom(state) % std::size(words)];
        content += ' ';
    }
    return R"({"id":"chatcmpl-1","object":"chat.completion","created":1700000000,"model":"gpt-4o-2024-05-13",)"
           R"("choices":[{"index":0,"message":{"role":"assistant","content":")" +
           content +
           R"("},"logprobs":null,"finish_reason":"stop"}],)"
           R"("usage":{"prompt_tokens":12,"completion_tokens":900000,"total_tokens":900012},"system_fingerprint":"fp_1"})";
}

// An embeddings answer of about `bytes`: vectors of 1536 numbers with the service's ten digits.
std::string embeddingsAnswer(std::size_t bytes)
{
    std::string data;
    data.reserve(bytes + 32 * 1024);
    std::uint32_t state = 11;
    // Whole vectors are appended until the size is reached. One vector is at most 1536 numbers of
    // 13 characters plus 1535 commas, about 21.5 KB, so the extra 32 KB reserved covers the last
    // one.
    for (int index = 0; data.size() < bytes; ++index) {
        data += index > 0 ? R"(,{"object":"embedding","index":)" : R"({"object":"embedding","index":)";
        data += std::to_string(index) + R"(,"embedding":[)";
        for (int i = 0; i < 1536; ++i) {
            if (i > 0)
                data += ',';
            const std::uint32_t r = nextRandom(state);
            // Adding 10^9 always gives ten digits beginning with 1. substr(1) drops that 1 and
            // keeps any leading zeros: 42 becomes "000000042", so the number is written
            // "0.0000000042". The low bit of r picks the sign.
            data += (r & 1 ? "-0.0" : "0.0") + std::to_string(1000000000 + r % 1000000000).substr(1);
        }
        data += "]}";
    }
    return R"({"object":"list","data":[)" + data +
           R"(],"model":"text-embedding-3-small","usage":{"prompt_tokens":8,"total_tokens":8}})";
}

using Generator = std::string (*)(std::size_t);

// Each document is generated once per process. The returned reference stays valid because
// inserting into std::map never moves existing nodes.
const std::string& answerText(Generator generate, std::size_t bytes)
{
    static std::map<std::pair<Generator, std::size_t>, std::string> made;
    auto [place, inserted] = made.try_emplace({generate, bytes});
    if (inserted)
        place->second = generate(bytes);
    return place->second;
}

template <typename Record>
void decodeAnswers(benchmark::State& state, Generator generate)
{
    const std::string& text = answerText(generate, std::size_t(state.range(0)));
    for (auto _ : state) {
        // The view reads the cached string in place, so no copy of the input is timed.
        DecodeResult<Record> record = decode<Record>(QByteArrayView(text.data(), qsizetype(text.size())));
        if (!record) {
            // The first decoding error skips this benchmark and returns, so no throughput is
            // reported for it.
            state.SkipWithError(record.error().description.c_str());
            return;
        }
        benchmark::DoNotOptimize(record);
    }
    // Throughput uses the real length of the text, which is slightly above the requested size.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_DecodeChatResult(benchmark::State& state)
{
    decodeAnswers<ChatResult>(state, chatAnswer);
}

void BM_DecodeEmbeddingsResult(benchmark::State& state)
{
    decodeAnswers<EmbeddingsResult>(state, embeddingsAnswer);
}

// The yardstick: the whole jq process reading and rewriting the same answer compactly, its output
// thrown away.
void BM_JqCompact(benchmark::State& state, Generator generate)
{
    const std::string& text = answerText(generate, std::size_t(state.range(0)));
    // The directory and the file in it are removed when folder goes out of scope at the end of the
    // function.
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("answer.json")).toLocal8Bit();
    // The file is written once, before timing starts.
    if (FILE* file = std::fopen(path.constData(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sending jq's output to /dev/null means no pipe has to be read by this process.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // argv needs non-const char pointers, so the arguments are kept in writable arrays.
        char jq[] = "jq", compact[] = "-c", filter[] = ".";
        char* argv[] = {jq, compact, filter, const_cast<char*>(path.constData()), nullptr};
        pid_t child = 0;
        // posix_spawnp looks jq up on PATH; every iteration pays for starting a whole process.
        const int spawned = posix_spawnp(&child, "jq", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // A failed spawn, a failed wait, an abnormal end or a non-zero exit all skip the
        // benchmark.
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("jq did not run (install the jq package)");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The form body of an image edit around a large image: one allocation, one copy of the bytes.
void BM_MultipartBody(benchmark::State& state)
{
    // The image is range(0) bytes of 'x'; only its size matters for the cost of encoding.
    const ImageEditsQuery query{.image = QByteArray(state.range(0), 'x'), .prompt = "a hat", .n = 1,
                                .size = ImagesSize::_1024};
    for (auto _ : state)
        benchmark::DoNotOptimize(query.encode("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"));
    // Only the image bytes are counted, not the form's surrounding fields.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The yardstick for the body: one deep copy of the same bytes.
void BM_CopyBytes(benchmark::State& state)
{
    const QByteArray bytes(state.range(0), 'x');
    for (auto _ : state) {
        // Building from a pointer and a size forces a deep copy; copying the QByteArray itself
        // would only share its data.
        QByteArray copy(bytes.constData(), bytes.size());
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

} // namespace

// Half a second of untimed runs comes before measuring. BENCHMARK_CAPTURE passes the generator to
// BM_JqCompact and names each variant after it.
BENCHMARK(BM_DecodeChatResult)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);
BENCHMARK_CAPTURE(BM_JqCompact, chatResult, chatAnswer)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeEmbeddingsResult)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);
BENCHMARK_CAPTURE(BM_JqCompact, embeddingsResult, embeddingsAnswer)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultipartBody)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBytes)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
