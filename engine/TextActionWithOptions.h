#pragma once

#include "engine/TextAction.h"

#include <QtGlobal>

#include <mutex>

namespace quillery {

// Base of every action class with options. The options are one value struct guarded by a mutex:
// the editor writes them with setOptions()/updateOptions() on the main thread, and transform()
// reads one consistent snapshot with options() on the run's thread.
template <typename Options>
class TextActionWithOptions : public TextAction {
public:
    Options options() const
    {
        std::lock_guard lock(optionsMutex_);
        return options_;
    }

    void setOptions(const Options& options)
    {
        {
            std::lock_guard lock(optionsMutex_);
            options_ = options;
        }
        emit optionsModified();
    }

    // Changes some options in place: updateOptions([](Options& o) { o.caseSensitive = true; }).
    template <typename Change>
    void updateOptions(Change&& change)
    {
        {
            std::lock_guard lock(optionsMutex_);
            change(options_);
        }
        emit optionsModified();
    }

    std::shared_ptr<TextAction> copy() const override
    {
        std::shared_ptr<TextAction> duplicate = TextAction::copy();
        auto* typed = dynamic_cast<TextActionWithOptions*>(duplicate.get());
        if (!typed)
            qFatal("The action factory made another class for kind %d", rawValue(type()));
        typed->setOptions(options());
        return duplicate;
    }

protected:
    TextActionWithOptions(TextActionType type, const QString& name, Options defaults = {})
        : TextAction(type, name), options_(std::move(defaults))
    {
    }

private:
    mutable std::mutex optionsMutex_;
    Options options_;
};

} // namespace quillery
