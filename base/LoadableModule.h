#pragma once

// Parts of the program built as shared modules of their own, so that the heavy library behind each
// (the phone-number library, the keyring, the network, the cipher library) is loaded only when
// something needs it, not at every start of the command line.
//
// A module is looked for only in the folder of the running program, by absolute path: never
// through the library search path or the working folder. It exports one function,
// "quillery_module_entry" (QUILLERY_MODULE_ENTRY), which returns the address of its table: a struct
// whose first member is its version, an int. The function has one type in every module, so that
// the loader calls it through a pointer of its own type whatever table the module holds.
// A module that is missing, does not load, or was built from other sources (another version of the
// table) is a ModuleError, which the caller turns into its own failure.

#include <QString>

#include <cstddef>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillery {

struct ModuleError {
    QString fileName;
    QString reason;

    // "The module NAME cannot be used: REASON".
    [[nodiscard]] QString description() const;
};

// The folder of the running program ("/proc/self/exe"), with no trailing slash; empty when it
// cannot be known.
[[nodiscard]] QString programFolder();

// One module, loaded when the object is made. The module stays mapped until the process ends,
// even after the handle goes, so that objects and functions it handed out stay valid.
class LoadableModule {
public:
    // fileName is a bare file name ("libquillery-x.so"), looked for in programFolder().
    explicit LoadableModule(const QString& fileName);
    ~LoadableModule();
    LoadableModule(LoadableModule&& other) noexcept
        : fileName_(std::move(other.fileName_)), handle_(std::exchange(other.handle_, nullptr)),
          error_(std::move(other.error_))
    {
    }
    LoadableModule& operator=(LoadableModule&&) = delete;
    LoadableModule(const LoadableModule&) = delete;
    LoadableModule& operator=(const LoadableModule&) = delete;

    [[nodiscard]] bool isLoaded() const { return handle_ != nullptr; }
    // Why the module is not loaded, or why the last symbol() failed.
    [[nodiscard]] const std::optional<ModuleError>& error() const { return error_; }
    // The module's symbol, or nullptr (error() then says why).
    [[nodiscard]] void* symbol(const char* name);

private:
    QString fileName_;
    void* handle_ = nullptr;
    std::optional<ModuleError> error_;
};

inline constexpr char kModuleEntryName[] = "quillery_module_entry";

// The loaded module and its table; table is null exactly when error is set.
template <class Table>
struct ModuleEntry {
    LoadableModule module;
    const Table* table = nullptr;
    std::optional<ModuleError> error;
};

// Loads the module and checks its table's version against Table::kVersion. Callers keep the
// result for the life of the process (a function-local static), so each module loads at most once.
template <class Table>
[[nodiscard]] ModuleEntry<Table> loadModuleEntry(const QString& fileName)
{
    static_assert(std::is_standard_layout_v<Table> && std::is_same_v<decltype(Table::version), int>
                  && offsetof(Table, version) == 0);
    ModuleEntry<Table> entry{LoadableModule(fileName), nullptr, std::nullopt};
    using EntryFunction = const void* (*)();
    const auto function = reinterpret_cast<EntryFunction>(entry.module.symbol(kModuleEntryName));
    if (!function) {
        entry.error = entry.module.error();
        return entry;
    }
    // The table may be of another layout than Table: only its leading version is read before it
    // is known to match.
    const void* table = function();
    int version = 0;
    if (table)
        std::memcpy(&version, table, sizeof version);
    if (!table || version != Table::kVersion) {
        entry.error = ModuleError{fileName, QStringLiteral("it was built for another version of the program")};
        return entry;
    }
    entry.table = static_cast<const Table*>(table);
    return entry;
}

} // namespace quillery

// Defines a module's entry function, the one symbol a module exports, returning the address of
// table.
#define QUILLERY_MODULE_ENTRY(table)                                                                \
    extern "C" __attribute__((visibility("default"))) const void* quillery_module_entry()          \
    {                                                                                              \
        return &(table);                                                                           \
    }
