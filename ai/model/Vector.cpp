/*
 * Computes element-wise products and the cosine similarity of two double lists, with one helper
 * that sums products over the shorter length.
 */
#include "ai/model/Vector.h"

#include <algorithm>
#include <cmath>

namespace quillery::ai {

namespace {

double sumOfProducts(std::span<const double> a, std::span<const double> b)
{
    double sum = 0.0;
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace

std::vector<double> Vector::elementwiseProduct(std::span<const double> a, std::span<const double> b)
{
    std::vector<double> product(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < product.size(); ++i)
        product[i] = a[i] * b[i];
    return product;
}

double Vector::cosineSimilarity(std::span<const double> a, std::span<const double> b)
{
    const double d = sumOfProducts(a, b);
    const double p = sumOfProducts(a, a);
    const double q = sumOfProducts(b, b);
    // For a = {1, 0} and b = {1, 1}: d = 1, p = 1 and q = 2, giving 1 / sqrt(2), about 0.707.
    return d / (std::sqrt(p) * std::sqrt(q));
}

double Vector::cosineDifference(std::span<const double> a, std::span<const double> b)
{
    // 0 for lists pointing the same way, 1 for orthogonal ones, 2 for opposite ones.
    return 1.0 - cosineSimilarity(a, b);
}

} // namespace quillery::ai
