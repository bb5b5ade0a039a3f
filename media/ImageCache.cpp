/*
 * Each read and write of the shared image holds the mutex for the whole copy.
 */
#include "media/ImageCache.h"

namespace quillery {

QImage ImageCache::cachedImage() const
{
    std::lock_guard lock(mutex_);
    return cachedImage_;
}

void ImageCache::store(const QImage& image)
{
    std::lock_guard lock(mutex_);
    cachedImage_ = image;
}

} // namespace quillery
