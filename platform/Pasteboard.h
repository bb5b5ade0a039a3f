#pragma once

#include <QImage>
#include <QString>

#include <mutex>
#include <optional>

namespace quillery {

// The system's general clipboard as the app uses it: plain text in and out, an image out.
// Main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The text it holds; nothing when it holds no text.
    virtual std::optional<QString> text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void setImage(const QImage& image) = 0;
};

// The desktop clipboard (QClipboard). Needs a QGuiApplication; without one it holds nothing and
// takes nothing.
class ClipboardPasteboard final : public Pasteboard {
public:
    std::optional<QString> text() const override;
    void setText(const QString& text) override;
    void setImage(const QImage& image) override;
};

// A clipboard in memory, for tests: holds either a text or an image, like the real one.
class MemoryPasteboard final : public Pasteboard {
public:
    std::optional<QString> text() const override;
    void setText(const QString& text) override;
    void setImage(const QImage& image) override;

    // The image it holds; null when it holds a text or nothing.
    QImage image() const;
    // Empties it.
    void clear();

private:
    mutable std::mutex mutex_;
    std::optional<QString> text_;
    QImage image_;
};

} // namespace quillery
