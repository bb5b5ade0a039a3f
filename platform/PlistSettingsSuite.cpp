#include "platform/PlistSettingsSuite.h"

#include "platform/Logging.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <plist/plist.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <sys/stat.h>

namespace quillery {

namespace {

// How long a save waits for another process that holds the settings lock.
constexpr std::chrono::milliseconds kLockWait{2000};
// Deeper values than this are left out of the cache (they stay in the file).
constexpr int kMaxDepth = 512;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

// The library formats and parses reals with the C library, which follows the thread's numeric
// locale; the file must not depend on it ("0.5", never "0,5").
class CNumericLocale {
public:
    CNumericLocale() : previous_(uselocale(cLocale())) {}
    ~CNumericLocale() { uselocale(previous_); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    static locale_t cLocale()
    {
        // Lives as long as the program; uselocale(0) only reports the current locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }
    locale_t previous_;
};

// The library takes texts as C strings and would end one at its first U+0000, which the XML file
// cannot hold anyway: it is written as U+FFFD, so the rest of the text stays.
QByteArray plistText(const QString& text)
{
    if (!text.contains(QChar(0)))
        return text.toUtf8();
    QString stored = text;
    stored.replace(QChar(0), QChar::ReplacementCharacter);
    return stored.toUtf8();
}

// Nothing for a null value, which a property list cannot hold; nulls inside lists and
// dictionaries are left out.
PlistNode toPlist(const Value& value)
{
    const Value::Storage& storage = value.storage();
    if (const bool* b = std::get_if<bool>(&storage))
        return PlistNode(plist_new_bool(*b ? 1 : 0));
    // Stored as the two's-complement bits; the file shows and reads back the signed number.
    if (const qint64* i = std::get_if<qint64>(&storage))
        return PlistNode(plist_new_uint(static_cast<uint64_t>(*i)));
    if (const double* d = std::get_if<double>(&storage))
        return PlistNode(plist_new_real(*d));
    if (const QString* s = std::get_if<QString>(&storage))
        return PlistNode(plist_new_string(plistText(*s).constData()));
    if (const ValueList* list = std::get_if<ValueList>(&storage)) {
        PlistNode array(plist_new_array());
        for (const Value& item : *list) {
            if (PlistNode node = toPlist(item))
                plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    if (const Dictionary* dictionary = std::get_if<Dictionary>(&storage)) {
        PlistNode dict(plist_new_dict());
        for (const auto& [key, item] : *dictionary) {
            if (PlistNode node = toPlist(item))
                plist_dict_set_item(dict.get(), plistText(key).constData(), node.release());
        }
        return dict;
    }
    return {};
}

Dictionary toDictionary(plist_t dict, int depth);

// Nothing for the types that Value has no counterpart for (data, dates, UIDs).
std::optional<Value> toValue(plist_t node, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<qint64>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return Value(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_ARRAY: {
        ValueList list;
        const uint32_t size = plist_array_get_size(node);
        list.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            if (std::optional<Value> item = toValue(plist_array_get_item(node, i), depth + 1))
                list.push_back(std::move(*item));
        }
        return Value(std::move(list));
    }
    case PLIST_DICT:
        return Value(toDictionary(node, depth + 1));
    default:
        return std::nullopt;
    }
}

Dictionary toDictionary(plist_t dict, int depth)
{
    Dictionary result;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dict, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, iterator, &key, &item);
        if (!item) {
            std::free(key);
            break;
        }
        if (std::optional<Value> value = toValue(item, depth))
            result.insert_or_assign(QString::fromUtf8(key), std::move(*value));
        std::free(key);
    }
    std::free(iterator);
    return result;
}

struct FileContents {
    enum class Kind { Absent, Readable, Unreadable };
    Kind kind = Kind::Absent;
    PlistNode root; // a dictionary when Readable
    QString problem;
};

FileContents readSettingsFile(const QString& path)
{
    FileContents result;
    // Only a file that is surely not there is absent; a folder that cannot be searched is not.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        result.kind = FileContents::Kind::Unreadable;
        result.problem = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.kind = FileContents::Kind::Unreadable;
        result.problem = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    result.kind = FileContents::Kind::Unreadable;
    if (file.error() != QFileDevice::NoError) {
        result.problem = file.errorString();
        return result;
    }
    if (bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        result.problem = QStringLiteral("the file is too large");
        return result;
    }
    plist_t root = nullptr;
    {
        CNumericLocale locale;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    result.root.reset(root);
    if (!root) {
        result.problem = QStringLiteral("not a property list");
        return result;
    }
    if (plist_get_node_type(root) != PLIST_DICT) {
        result.root.reset();
        result.problem = QStringLiteral("the property list is not a dictionary");
        return result;
    }
    result.kind = FileContents::Kind::Readable;
    return result;
}

// Replaces the file atomically; readers see the old or the new contents, never a part.
bool writeSettingsFile(const QString& path, plist_t root, QString* problem)
{
    char* xml = nullptr;
    uint32_t length = 0;
    {
        CNumericLocale locale;
        plist_to_xml(root, &xml, &length);
    }
    const std::unique_ptr<char, void (*)(char*)> xmlOwner(xml, plist_to_xml_free);
    if (!xml) {
        *problem = QStringLiteral("the settings could not be encoded");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString();
        return false;
    }
    // The temporary file becomes the settings file: owner-only before anything is written to it.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        *problem = QStringLiteral("the file permissions could not be set");
        return false;
    }
    if (file.write(xml, length) != qint64(length) || !file.commit()) {
        *problem = file.errorString();
        return false;
    }
    return true;
}

bool ensureFolder(const QString& folder, QString* problem)
{
    QDir parent = QFileInfo(folder).dir();
    if (QFileInfo(folder).isDir())
        return true;
    if (!parent.mkpath(QStringLiteral("."))
        || (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && !QFileInfo(folder).isDir())) {
        *problem = QStringLiteral("the folder %1 could not be created").arg(folder);
        return false;
    }
    return true;
}

// Renames an unreadable file to "<name>.corrupt-<UTC time>" (plus "-2", "-3"… when taken).
// Empty when it could not be moved.
QString keepAside(const QString& path)
{
    const QString base = path + QLatin1String(".corrupt-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

} // namespace

struct PlistSettingsSuite::State {
    QString path;
    Options options;

    mutable std::mutex mutex; // guards the members below it up to saveMutex
    Dictionary values;
    // Keys changed or removed since the last save, with the stamp of their latest change.
    std::map<QString, quint64> changes;
    quint64 changeCounter = 0;
    bool saveScheduled = false;
    SettingsStorageState storageState = SettingsStorageState::Fresh;
    std::optional<CorruptSettingsFile> report;

    // One save at a time; never held together with mutex while waiting.
    std::mutex saveMutex;
    // Guarded by saveMutex: an unreadable file that could not be moved was reported.
    bool stuckFileReported = false;

    void open();
    bool save();
    // Under the settings lock: moves an unreadable file out of the way. False when it must stay.
    bool setAsideUnreadable(const QString& problem);
    void reportCorrupt(const CorruptSettingsFile& file);
    void adopt(const FileContents& contents);
};

void PlistSettingsSuite::State::adopt(const FileContents& contents)
{
    std::lock_guard lock(mutex);
    if (contents.kind == FileContents::Kind::Readable) {
        values = toDictionary(contents.root.get(), 0);
        storageState = SettingsStorageState::Loaded;
    } else {
        values.clear();
        storageState = contents.kind == FileContents::Kind::Absent ? SettingsStorageState::Fresh
                                                                   : SettingsStorageState::Corrupt;
    }
}

void PlistSettingsSuite::State::open()
{
    FileContents contents = readSettingsFile(path);
    adopt(contents);
    if (contents.kind != FileContents::Kind::Unreadable)
        return;
    if (options.readOnly) {
        reportCorrupt({path, QString(), contents.problem});
        return;
    }
    // Another process may have replaced the file meanwhile: look again under the lock before
    // moving anything.
    QLockFile lockFile(path + QLatin1String(".lock"));
    if (!lockFile.tryLock(kLockWait)) {
        stuckFileReported = true;
        reportCorrupt({path, QString(), contents.problem});
        return;
    }
    contents = readSettingsFile(path);
    if (contents.kind == FileContents::Kind::Unreadable)
        setAsideUnreadable(contents.problem);
    else
        adopt(contents);
}

bool PlistSettingsSuite::State::setAsideUnreadable(const QString& problem)
{
    const QString aside = keepAside(path);
    if (aside.isEmpty()) {
        if (!stuckFileReported) {
            stuckFileReported = true;
            reportCorrupt({path, QString(), problem});
        }
        return false;
    }
    reportCorrupt({path, aside, problem});
    return true;
}

void PlistSettingsSuite::State::reportCorrupt(const CorruptSettingsFile& file)
{
    if (file.keptAsidePath.isEmpty())
        qCWarning(lcPlatform, "Settings file %s cannot be read (%s); it is left as it is and not overwritten",
                  qUtf8Printable(file.path), qUtf8Printable(file.reason));
    else
        qCWarning(lcPlatform, "Settings file %s cannot be read (%s); it was kept as %s",
                  qUtf8Printable(file.path), qUtf8Printable(file.reason), qUtf8Printable(file.keptAsidePath));
    std::lock_guard lock(mutex);
    report = file;
}

bool PlistSettingsSuite::State::save()
{
    std::lock_guard saveLock(saveMutex);
    if (options.readOnly)
        return true;

    std::map<QString, quint64> pending;
    Dictionary known;
    {
        std::lock_guard lock(mutex);
        if (changes.empty())
            return true;
        pending = changes;
        known = values;
    }

    QString problem;
    const bool written = [&] {
        if (!ensureFolder(QFileInfo(path).absolutePath(), &problem))
            return false;
        QLockFile lockFile(path + QLatin1String(".lock"));
        if (!lockFile.tryLock(kLockWait)) {
            problem = QStringLiteral("another process holds the settings lock");
            return false;
        }
        FileContents contents = readSettingsFile(path);
        if (contents.kind == FileContents::Kind::Unreadable && !setAsideUnreadable(contents.problem)) {
            problem = QStringLiteral("an unreadable settings file is in the way");
            return false;
        }
        // Without a readable file, everything this suite knows is written.
        PlistNode root = contents.kind == FileContents::Kind::Readable ? std::move(contents.root)
                                                                       : toPlist(Value(known));
        for (const auto& [key, stamp] : pending) {
            const QByteArray utf8Key = plistText(key);
            const auto it = known.find(key);
            if (it != known.end())
                plist_dict_set_item(root.get(), utf8Key.constData(), toPlist(it->second).release());
            else
                plist_dict_remove_item(root.get(), utf8Key.constData());
        }
        if (!writeSettingsFile(path, root.get(), &problem))
            return false;
        known = toDictionary(root.get(), 0);
        return true;
    }();
    if (!written) {
        qCWarning(lcPlatform, "Settings could not be saved to %s: %s; the changes stay pending",
                  qUtf8Printable(path), qUtf8Printable(problem));
        return false;
    }

    // known now holds the merged file. Keys changed again while the file was written keep the
    // cache's newer value and stay pending.
    std::lock_guard lock(mutex);
    for (auto it = changes.begin(); it != changes.end();) {
        const auto saved = pending.find(it->first);
        if (saved != pending.end() && saved->second == it->second) {
            it = changes.erase(it);
            continue;
        }
        if (const auto current = values.find(it->first); current != values.end())
            known.insert_or_assign(it->first, current->second);
        else
            known.erase(it->first);
        ++it;
    }
    values = std::move(known);
    return true;
}

PlistSettingsSuite::PlistSettingsSuite(QString filePath, Options options) : state_(std::make_shared<State>())
{
    state_->path = std::move(filePath);
    state_->options = options;
    state_->open();
}

PlistSettingsSuite::~PlistSettingsSuite()
{
    state_->save();
}

std::optional<Value> PlistSettingsSuite::value(const QString& key) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->values.find(key);
    if (it == state_->values.end())
        return std::nullopt;
    return it->second;
}

void PlistSettingsSuite::setValue(const QString& key, const Value& value)
{
    recordChange(key, value.isNull() ? nullptr : &value);
}

void PlistSettingsSuite::removeValue(const QString& key)
{
    recordChange(key, nullptr);
}

void PlistSettingsSuite::recordChange(const QString& key, const Value* value)
{
    bool scheduleSave = false;
    {
        std::lock_guard lock(state_->mutex);
        if (value)
            state_->values.insert_or_assign(key, *value);
        else
            state_->values.erase(key);
        if (state_->options.readOnly)
            return;
        state_->changes.insert_or_assign(key, ++state_->changeCounter);
        scheduleSave = state_->options.scheduler && !std::exchange(state_->saveScheduled, true);
    }
    if (!scheduleSave)
        return;
    state_->options.scheduler->schedule(state_->options.saveDelay, [weakState = std::weak_ptr<State>(state_)] {
        if (const std::shared_ptr<State> state = weakState.lock()) {
            {
                std::lock_guard lock(state->mutex);
                state->saveScheduled = false;
            }
            state->save();
        }
    });
}

void PlistSettingsSuite::synchronize()
{
    state_->save();
}

bool PlistSettingsSuite::flush()
{
    return state_->save();
}

SettingsStorageState PlistSettingsSuite::storageState() const
{
    std::lock_guard lock(state_->mutex);
    return state_->storageState;
}

std::optional<CorruptSettingsFile> PlistSettingsSuite::takeCorruptFileReport()
{
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->report, std::nullopt);
}

bool PlistSettingsSuite::hasPendingChanges() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->changes.empty();
}

QString PlistSettingsSuite::filePath() const
{
    return state_->path;
}

bool PlistSettingsSuite::isReadOnly() const
{
    return state_->options.readOnly;
}

Dictionary PlistSettingsSuite::values() const
{
    std::lock_guard lock(state_->mutex);
    return state_->values;
}

} // namespace quillery
