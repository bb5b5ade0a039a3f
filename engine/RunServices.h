#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillery {

// What the starter of a run hands to the actions that reach beyond their text (the AI actions
// reach the service and the application state through one): at most one object per type, which
// the engine carries without knowing it. The family of actions declares the type; its actions find
// their object with RunContext::service<Type>(). The type is always named, never deduced, so that
// an object is kept under the type its readers ask for rather than under its own class; it may be
// incomplete where the run is started.
class RunServices {
public:
    template <typename Service>
    [[nodiscard]] static RunServices of(std::type_identity_t<std::shared_ptr<Service>> service)
    {
        RunServices services;
        services.add<Service>(std::move(service));
        return services;
    }

    // Keeps service as the one of its type, in place of an earlier one; a null one is not kept.
    template <typename Service>
    void add(std::type_identity_t<std::shared_ptr<Service>> service)
    {
        std::erase_if(entries_, [](const Entry& entry) { return entry.type == &kTypeKey<Service>; });
        if (service)
            entries_.push_back({&kTypeKey<Service>, std::move(service)});
    }

    // The object of that type, or null when the starter gave none.
    template <typename Service>
    [[nodiscard]] std::shared_ptr<Service> find() const
    {
        for (const Entry& entry : entries_) {
            if (entry.type == &kTypeKey<Service>)
                return std::static_pointer_cast<Service>(entry.service);
        }
        return nullptr;
    }

private:
    // One address per type, the same in every file of the program.
    template <typename Service>
    static constexpr char kTypeKey = 0;

    struct Entry {
        const void* type;
        std::shared_ptr<void> service;
    };
    std::vector<Entry> entries_;
};

} // namespace quillery
