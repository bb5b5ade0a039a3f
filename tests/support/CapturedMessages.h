#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

namespace quillery::test {

// Records every message of the program, with every quillery category switched on, while alive.
class CapturedMessages {
public:
    CapturedMessages()
    {
        instance() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("quillery.*=true"));
        previous_ = qInstallMessageHandler(&CapturedMessages::handle);
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        instance() = nullptr;
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    QStringList lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    QString joined() const { return lines().join(u'\n'); }
    int warningCount() const
    {
        std::lock_guard lock(mutex_);
        return warnings_;
    }

private:
    static CapturedMessages*& instance()
    {
        static CapturedMessages* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (CapturedMessages* self = instance()) {
            std::lock_guard lock(self->mutex_);
            self->lines_.append(message);
            if (type == QtWarningMsg)
                ++self->warnings_;
        }
    }

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
    int warnings_ = 0;
};

} // namespace quillery::test
