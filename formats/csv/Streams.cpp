/*
 * Implements an in-memory output stream and an input stream over a QIODevice, each reporting its
 * state as a StreamStatus.
 */
#include "formats/csv/Streams.h"

#include <QIODevice>

namespace quillery::csv {

void MemoryOutputStream::open()
{
    // Only a stream that was never opened can open, so a closed stream stays closed.
    if (status_ == StreamStatus::notOpen)
        status_ = StreamStatus::open;
}

void MemoryOutputStream::close()
{
    status_ = StreamStatus::closed;
}

qint64 MemoryOutputStream::write(const char* data, qint64 size)
{
    if (status_ != StreamStatus::open)
        return -1;
    data_.append(data, size);
    return size;
}

IODeviceInputStream::IODeviceInputStream(QIODevice* device) : device_(device) {}

StreamStatus IODeviceInputStream::status() const
{
    // A missing device or an explicit close outranks a failed open, which in turn outranks the
    // device's own state.
    if (!device_ || closed_)
        return StreamStatus::closed;
    if (openFailed_)
        return StreamStatus::error;
    if (!device_->isOpen())
        return StreamStatus::notOpen;
    return device_->isReadable() ? StreamStatus::open : StreamStatus::error;
}

void IODeviceInputStream::open()
{
    if (!device_ || closed_ || device_->isOpen())
        return;
    openFailed_ = !device_->open(QIODevice::ReadOnly);
}

void IODeviceInputStream::close()
{
    if (device_ && device_->isOpen())
        device_->close();
    closed_ = true;
}

qint64 IODeviceInputStream::read(char* data, qint64 maxSize)
{
    if (status() != StreamStatus::open)
        return -1;
    // A sequential device with nothing buffered is waited on with no time limit before reading.
    if (device_->isSequential() && device_->bytesAvailable() == 0)
        device_->waitForReadyRead(-1);
    return device_->read(data, maxSize);
}

std::optional<QString> IODeviceInputStream::error() const
{
    if (!device_)
        return QStringLiteral("The device was destroyed");
    const QString message = device_->errorString();
    // QIODevice reports "Unknown error" when no error was set, so that text counts as no error.
    if (message.isEmpty() || message == QLatin1String("Unknown error"))
        return std::nullopt;
    return message;
}

bool IODeviceInputStream::hasBytesAvailable() const
{
    if (status() != StreamStatus::open)
        return false;
    if (device_->bytesAvailable() > 0)
        return true;
    if (device_->isSequential())
        return device_->waitForReadyRead(-1) && device_->bytesAvailable() > 0;
    // A random-access device has more to read until atEnd().
    return !device_->atEnd();
}

} // namespace quillery::csv
