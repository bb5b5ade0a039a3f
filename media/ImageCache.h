#pragma once

#include <QImage>

#include <mutex>

namespace quillery {

// The last image made from one QR-code description, shared by the copies of that description.
// Copies may be drawn on different threads, so every access is locked.
class ImageCache {
public:
    // Null when empty.
    QImage cachedImage() const;
    void store(const QImage& image);

private:
    mutable std::mutex mutex_;
    QImage cachedImage_;
};

} // namespace quillery
