#pragma once

// Similarity of embedding vectors.

#include <span>
#include <vector>

namespace quillery::ai {

struct Vector {
    // a[i] * b[i] for every index of the shorter list.
    static std::vector<double> elementwiseProduct(std::span<const double> a, std::span<const double> b);
    // d / (sqrt(p) * sqrt(q)), where d sums the products over the shorter length and p and q sum
    // the squares of each whole list. NaN when either list is empty or all zeros.
    static double cosineSimilarity(std::span<const double> a, std::span<const double> b);
    // 1 - cosineSimilarity(a, b).
    static double cosineDifference(std::span<const double> a, std::span<const double> b);
};

} // namespace quillery::ai
