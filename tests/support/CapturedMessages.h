#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

namespace quillery::test {

// Records every message of the program, with every quillery category switched on, while alive.
// Messages may come from any thread, also while the recorder goes: one lock guards the recorder
// and its lines, so that a message being recorded is done before the recorder is gone.
class CapturedMessages {
public:
    CapturedMessages() : CapturedMessages(QByteArray()) {}
    // Only the messages of that category, with the categories switched on as they are by default:
    // what a user running the program sees of it.
    explicit CapturedMessages(QByteArray onlyCategory) : onlyCategory_(std::move(onlyCategory))
    {
        {
            std::lock_guard lock(mutex());
            instance() = this;
        }
        if (onlyCategory_.isEmpty())
            QLoggingCategory::setFilterRules(QStringLiteral("quillery.*=true"));
        previous_ = qInstallMessageHandler(&CapturedMessages::handle);
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(previous_);
        if (onlyCategory_.isEmpty())
            QLoggingCategory::setFilterRules(QString());
        std::lock_guard lock(mutex());
        instance() = nullptr;
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return lines_;
    }
    QString joined() const { return lines().join(u'\n'); }
    int warningCount() const
    {
        std::lock_guard lock(mutex());
        return warnings_;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex guard;
        return guard;
    }
    static CapturedMessages*& instance()
    {
        static CapturedMessages* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard lock(mutex());
        if (CapturedMessages* self = instance(); self
            && (self->onlyCategory_.isEmpty() || self->onlyCategory_ == QByteArrayView(context.category))) {
            self->lines_.append(message);
            if (type == QtWarningMsg)
                ++self->warnings_;
        }
    }

    const QByteArray onlyCategory_;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
    int warnings_ = 0;
};

} // namespace quillery::test
