#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <optional>

class QIODevice;

namespace quillery::csv {

// The Unicode encodings the CSV reader and writer can read and write.
enum class Codec {
    utf8,
    utf16,
    utf32,
};

enum class StreamStatus {
    notOpen,
    opening,
    open,
    reading,
    writing,
    atEnd,
    closed,
    error,
};

// A source of bytes, read in blocks.
class InputStream {
public:
    virtual ~InputStream() = default;

    virtual StreamStatus status() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // Reads at most maxSize bytes into data: the number read, 0 at the end, negative on error.
    virtual qint64 read(char* data, qint64 maxSize) = 0;
    // What went wrong, after a failed read, when the stream can tell.
    virtual std::optional<QString> error() const = 0;
    // True when a read may give bytes (also when only a read can tell).
    virtual bool hasBytesAvailable() const = 0;
};

// A sink of bytes.
class OutputStream {
public:
    virtual ~OutputStream() = default;

    virtual StreamStatus status() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // Writes up to size bytes: the number taken, which may be less than size (or negative) when
    // the stream refuses bytes.
    virtual qint64 write(const char* data, qint64 size) = 0;
};

// Keeps what is written in memory. It takes every byte while open.
class MemoryOutputStream final : public OutputStream {
public:
    StreamStatus status() const override { return status_; }
    void open() override;
    void close() override;
    qint64 write(const char* data, qint64 size) override;

    // Everything written so far.
    const QByteArray& data() const { return data_; }
    QByteArray takeData() { return std::move(data_); }

private:
    StreamStatus status_ = StreamStatus::notOpen;
    QByteArray data_;
};

// Reads a QIODevice, opened for reading here when it is not yet open. The device must outlive the
// stream, or be destroyed first (the stream then reads as closed). Sequential devices (pipes,
// sockets, processes) are waited on until they have data or end.
class IODeviceInputStream final : public InputStream {
public:
    explicit IODeviceInputStream(QIODevice* device);

    StreamStatus status() const override;
    void open() override;
    void close() override;
    qint64 read(char* data, qint64 maxSize) override;
    std::optional<QString> error() const override;
    bool hasBytesAvailable() const override;

private:
    QPointer<QIODevice> device_;
    bool openFailed_ = false;
    bool closed_ = false;
};

} // namespace quillery::csv
