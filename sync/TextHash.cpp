/*
 * Turns a text into a 16-byte fingerprint of its UTF-16 units in two ways. textHash hashes the
 * units with XXH3-128, low byte of each unit first, and returns the canonical digest. It reads the
 * text's memory directly on little-endian hosts and byte-swaps through a streaming state on
 * others. legacyTextHash needs no library: it runs a two-lane multiply-and-fold mix over the
 * text's memory in 16-byte blocks.
 */
#include "sync/TextHash.h"

#include <QSysInfo>
#include <QtEndian>

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quillery {

QByteArray textHash(QStringView text)
{
    XXH128_hash_t hash;
    // Both branches hash the same bytes: "A" is unit 0x0041, hashed as 41 00, so hosts of either
    // byte order agree.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // A null text has no bytes at all, not even an address.
        hash = text.isEmpty() ? XXH3_128bits(nullptr, 0) : XXH3_128bits(text.utf16(), std::size_t(text.size()) * 2);
    } else {
        const std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(), XXH3_freeState);
        XXH3_128bits_reset(state.get());
        // Swaps 2048 units (4096 bytes) at a time through a stack buffer: 5000 units go in as
        // 2048, 2048 and 904.
        char16_t units[2048];
        for (qsizetype at = 0; at < text.size(); at += qsizetype(std::size(units))) {
            const qsizetype count = std::min<qsizetype>(qsizetype(std::size(units)), text.size() - at);
            qToLittleEndian<char16_t>(text.utf16() + at, count, units);
            XXH3_128bits_update(state.get(), units, std::size_t(count) * 2);
        }
        hash = XXH3_128bits_digest(state.get());
    }
    XXH128_canonical_t canonical;
    // The canonical form fixes the digest's byte order, so the 16 bytes never depend on the host.
    XXH128_canonicalFromHash(&canonical, hash);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

QByteArray legacyTextHash(QStringView text)
{
    // Two 64-bit lanes, each a chain of 128-bit products folded to 64 bits.
    __extension__ typedef unsigned __int128 Product;
    const auto fold = [](quint64 a, quint64 b) {
        const Product product = static_cast<Product>(a) * b;
        return quint64(product) ^ quint64(product >> 64);
    };
    const auto finish = [](quint64 h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    };
    constexpr quint64 k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full, k3 = 0x165667B19E3779F9ull,
                      k4 = 0x27D4EB2F165667C5ull;
    const auto* bytes = reinterpret_cast<const uchar*>(text.utf16());
    const qsizetype size = text.size() * 2;
    // Seeding both lanes with the byte length keeps apart texts that differ only by trailing zero
    // units, which the zero-padded tail would otherwise make alike.
    quint64 lane1 = k3 ^ quint64(size), lane2 = k4 ^ (quint64(size) * k1);
    const auto word = [&](qsizetype at) {
        quint64 w = 0;
        std::memcpy(&w, bytes + at, sizeof w);
        return qFromLittleEndian(w);
    };
    qsizetype at = 0;
    // Only whole 16-byte blocks fold here: 40 bytes (20 units) fold two blocks, and the last 8
    // bytes go to the tail.
    for (; at + 16 <= size; at += 16) {
        const quint64 w1 = word(at), w2 = word(at + 8);
        lane1 = fold(w1 ^ lane1 ^ k1, w2 ^ k2);
        lane2 = fold(w2 ^ lane2 ^ k3, w1 ^ k4);
    }
    // Zero-filled and folded even when empty, so every text ends with exactly one padded block.
    uchar tail[16] = {};
    // A null text has no bytes at all, not even an address.
    if (size > at)
        std::memcpy(tail, bytes + at, std::size_t(size - at));
    quint64 t1 = 0, t2 = 0;
    std::memcpy(&t1, tail, 8);
    std::memcpy(&t2, tail + 8, 8);
    lane1 = fold(qFromLittleEndian(t1) ^ lane1 ^ k1, qFromLittleEndian(t2) ^ k2);
    lane2 = fold(qFromLittleEndian(t2) ^ lane2 ^ k3, qFromLittleEndian(t1) ^ k4);
    QByteArray hash(16, Qt::Uninitialized);
    qToLittleEndian(finish(lane1 + k2), hash.data());
    qToLittleEndian(finish(lane2 ^ lane1), hash.data() + 8);
    return hash;
}

} // namespace quillery
