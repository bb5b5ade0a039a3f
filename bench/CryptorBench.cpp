/*
 * Times the Encryption action in each direction on generated text of 1 Mi and 8 Mi units, with one
 * fixed password. For decryption, the input is first encrypted outside the timed loop by a second
 * action with the same password.
 */
#include "BenchText.h"

#include "engine/RunContext.h"
#include "actions/encoding/TextActionEncryption.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// The Encryption action over a multi-megabyte text: UTF-8, two key derivations, AES, HMAC and
// Base64 each way.
void BM_EncryptionAction(benchmark::State& state, EncryptionOrDecryption direction)
{
    const QString text = bench::generatedText(state.range(0));
    const QString password = QStringLiteral("correct horse battery staple");
    RunIdentifier runs;
    const RunContext context(runs);

    TextActionEncryption encryptor;
    encryptor.setOptions({EncryptionOrDecryption::encryption, password});
    // Encryption works on the plain text directly, while decryption gets ciphertext made once
    // before the loop, so only the chosen direction is timed.
    const QString input = direction == EncryptionOrDecryption::encryption ? text : encryptor.transform(text, context);

    TextActionEncryption action;
    action.setOptions({direction, password});
    for (auto _ : state)
        benchmark::DoNotOptimize(action.transform(input, context));
    // Both directions count the plain text's UTF-16 bytes, so encryption and decryption throughput
    // share one base even though the ciphertext is larger.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

} // namespace

BENCHMARK_CAPTURE(BM_EncryptionAction, encrypt, EncryptionOrDecryption::encryption)
    ->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncryptionAction, decrypt, EncryptionOrDecryption::decryption)
    ->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
