#include "platform/plist/SettingsFile.h"

#include "platform/RegularFile.h"
#include "platform/XdgFolder.h"
#include "platform/XmlPlistReader.h"
#include "platform/plist/PlistShapeGuards.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quillery {

namespace {

// The library drops lone surrogates from a binary file's UTF-16 texts and ends its texts at
// U+0000. Walking the file's objects beside the library's tree, each text holding a character that
// XML cannot hold takes the form a save gives it (textAsData), which reads as the exact text. A
// part of the tree that does not mirror the objects (a repeated key, say) is left as the library
// read it. The shape was checked, so the walk is bounded.
class BinaryTextRestorer {
public:
    explicit BinaryTextRestorer(QByteArrayView bytes) : table_(bytes) {}

    void restore(plist_t root)
    {
        if (table_.valid() && holdsSuchText())
            visit(table_.root(), root, 0);
    }

private:
    // Whether any object is a UTF-16 text or an ASCII one holding U+0000, which alone the library
    // reads differently.
    bool holdsSuchText() const
    {
        for (uint64_t i = 0; i < table_.objectCount(); ++i) {
            BinaryPlistTable::Object object;
            if (!table_.object(i, &object))
                return false;
            const unsigned type = object.marker >> 4;
            if (type == 0x6
                || (type == 0x5 && std::memchr(table_.data() + object.payload, 0, std::size_t(object.count))))
                return true;
        }
        return false;
    }

    // The node standing for a text that XML cannot hold; null for any other object.
    PlistNode restoredText(uint64_t index) const
    {
        BinaryPlistTable::Object object;
        if (!table_.object(index, &object))
            return {};
        const std::optional<QString> text = table_.text(object);
        if (!text || !holdsCharacterOutsideXml(*text))
            return {};
        const QByteArray bytes = textAsData(*text);
        return PlistNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }

    void visit(uint64_t index, plist_t node, int depth)
    {
        BinaryPlistTable::Object object;
        if (depth > kMaxPlistDepth + 1 || !table_.object(index, &object))
            return;
        const unsigned type = object.marker >> 4;
        if ((type == 0xA || type == 0xC) && plist_get_node_type(node) == PLIST_ARRAY
            && plist_array_get_size(node) == object.references) {
            for (uint32_t i = 0; i < uint32_t(object.references); ++i) {
                const uint64_t child = table_.reference(object, i);
                if (PlistNode text = restoredText(child))
                    plist_array_set_item(node, text.release(), i);
                else
                    visit(child, plist_array_get_item(node, i), depth + 1);
            }
        } else if (type == 0xD && plist_get_node_type(node) == PLIST_DICT) {
            const uint64_t entries = object.references / 2;
            std::set<QString> keys;
            for (uint64_t i = 0; i < entries; ++i) {
                BinaryPlistTable::Object key;
                const std::optional<QString> name = table_.object(table_.reference(object, i), &key)
                                                        ? table_.text(key) : std::nullopt;
                // A key the library reads otherwise, or one given twice, cannot be told apart.
                if (!name || holdsCharacterOutsideXml(*name) || !keys.insert(*name).second)
                    return;
            }
            if (plist_dict_get_size(node) != entries)
                return;
            for (uint64_t i = 0; i < entries; ++i) {
                BinaryPlistTable::Object keyObject;
                table_.object(table_.reference(object, i), &keyObject);
                const QByteArray name = table_.text(keyObject)->toUtf8();
                const uint64_t child = table_.reference(object, entries + i);
                plist_t item = plist_dict_get_item(node, name.constData());
                if (!item)
                    continue;
                if (PlistNode text = restoredText(child))
                    plist_dict_set_item(node, name.constData(), text.release());
                else
                    visit(child, item, depth + 1);
            }
        }
    }

    BinaryPlistTable table_;
};

// The document with each CR of its texts as "&#13;": XML's line-end rule has every other reader
// take a raw CR LF or CR for an LF, and the library writes texts as they are. Whitespace between
// the elements holds no CR, so every CR is a text's. Null when there is none.
QByteArray withCarriageReturnsAsReferences(std::string_view xml)
{
    std::size_t cr = xml.find('\r');
    if (cr == std::string_view::npos)
        return {};
    constexpr std::string_view kReference = "&#13;";
    const auto count = std::count(xml.begin() + std::ptrdiff_t(cr), xml.end(), '\r');
    QByteArray document;
    document.reserve(qsizetype(xml.size()) + qsizetype(kReference.size() - 1) * qsizetype(count));
    std::size_t from = 0;
    for (; cr != std::string_view::npos; cr = xml.find('\r', from)) {
        document.append(xml.data() + from, qsizetype(cr - from));
        document.append(kReference.data(), qsizetype(kReference.size()));
        from = cr + 1;
    }
    document.append(xml.data() + from, qsizetype(xml.size() - from));
    return document;
}

// The library's reading of the bytes: refused when nested deeper than it can parse, standing for
// more than the file's size allows, or when the root is not a dictionary.
SettingsFileContents parseWithLibrary(const QByteArray& bytes, qint64 maxFileSize)
{
    SettingsFileContents result;
    result.kind = SettingsFileContents::Kind::Unreadable;
    result.root = parseThroughLibrary(bytes, maxFileSize, &result.problem);
    if (!result.root)
        return result;
    if (plist_get_node_type(result.root.get()) != PLIST_DICT) {
        result.root.reset();
        result.problem = QStringLiteral("the property list is not a dictionary");
        return result;
    }
    result.kind = SettingsFileContents::Kind::Readable;
    return result;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether two regular files hold the same bytes, read a block at a time.
bool sameBytes(const QString& first, const QString& second)
{
    RegularFileReader a(first);
    RegularFileReader b(second);
    if (a.outcome() != RegularFileRead::Outcome::Read || b.outcome() != RegularFileRead::Outcome::Read
        || a.size() != b.size())
        return false;
    constexpr qint64 kBlock = 1 << 20;
    std::vector<char> blockA(kBlock);
    std::vector<char> blockB(kBlock);
    for (;;) {
        const qint64 got = a.read(blockA.data(), kBlock);
        if (got < 0)
            return false;
        qint64 filled = 0;
        while (filled < got) {
            const qint64 more = b.read(blockB.data() + filled, got - filled);
            if (more <= 0)
                return false;
            filled += more;
        }
        if (got == 0)
            return b.read(blockB.data(), 1) == 0;
        if (std::memcmp(blockA.data(), blockB.data(), std::size_t(got)) != 0)
            return false;
    }
}

// The files beside the settings file named "<name><suffix>", suffix matching the pattern, in the
// order of their names.
QStringList filesBeside(const QString& path, const QString& suffixPattern)
{
    const QFileInfo settings(path);
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(settings.fileName()) + suffixPattern));
    QStringList names = settings.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeIf([&](const QString& name) { return !pattern.match(name).hasMatch(); });
    QStringList paths;
    for (const QString& name : names)
        paths.push_back(settings.dir().filePath(name));
    return paths;
}

// A copy of the settings file kept aside earlier holding the same bytes as the regular file made;
// empty when there is none.
QString earlierCopyWithSameBytes(const QString& path, const QString& made)
{
    if (!isRegularFile(made))
        return QString();
    // Both lie in the settings file's folder: the name tells the file made from the others.
    const QString madeName = QFileInfo(made).fileName();
    for (const QString& copy : filesBeside(path, QStringLiteral("\\.corrupt-\\d{8}T\\d{6}Z(-\\d+)?"))) {
        if (QFileInfo(copy).fileName() != madeName && isRegularFile(copy) && sameBytes(copy, made))
            return copy;
    }
    return QString();
}

} // namespace

PlistNode parseThroughLibrary(QByteArrayView bytes, qint64 maxFileSize, QString* problem)
{
    if (!shapeWithinLimits(bytes, maxFileSize)) {
        *problem = QStringLiteral("the property list is nested too deeply, holds too many values or is malformed");
        return {};
    }
    plist_t parsed = nullptr;
    {
        CNumericLocale locale;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &parsed);
    }
    PlistNode root(parsed);
    if (!root) {
        *problem = QStringLiteral("not a property list");
        return {};
    }
    if (bytes.startsWith("bplist00"))
        BinaryTextRestorer(bytes).restore(root.get());
    return root;
}

SettingsFileContents readSettingsBytes(const QString& path, qint64 maxFileSize, QByteArray* fileBytes)
{
    RegularFileRead read = readRegularFile(path, maxFileSize);
    SettingsFileContents result;
    switch (read.outcome) {
    case RegularFileRead::Outcome::Absent:
        break;
    case RegularFileRead::Outcome::Refused:
        result.kind = SettingsFileContents::Kind::Unreadable;
        result.problem = std::move(read.problem);
        break;
    case RegularFileRead::Outcome::Read:
        result.kind = SettingsFileContents::Kind::Readable;
        result.identity = read.identity;
        *fileBytes = std::move(read.bytes);
        break;
    }
    return result;
}

SettingsFileContents readSettingsFile(const QString& path, qint64 maxFileSize)
{
    QByteArray bytes;
    SettingsFileContents result = readSettingsBytes(path, maxFileSize, &bytes);
    if (result.kind != SettingsFileContents::Kind::Readable)
        return result;
    result.size = bytes.size();
    result.values = XmlPlistReader().readDictionary(bytes);
    if (result.values)
        return result;
    SettingsFileContents parsed = parseWithLibrary(bytes, maxFileSize);
    parsed.size = bytes.size();
    parsed.identity = result.identity;
    return parsed;
}

QString tooLargeProblem(qint64 maxFileSize)
{
    return QStringLiteral("the settings would take more than the %1 MB that can be read back").arg(maxFileSize / (1024 * 1024));
}

namespace {

// writeSettingsFile(); with lock, the file is locked before it bears its name and *lock holds it.
bool writeDocument(const QString& path, plist_t root, qint64 maxFileSize, QString* problem, qint64* written,
                   bool* tooLarge, FileDescriptor* lock)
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
    const QByteArray document = withCarriageReturnsAsReferences(std::string_view(xml, length));
    const QByteArrayView bytes = document.isNull() ? QByteArrayView(xml, qsizetype(length)) : QByteArrayView(document);
    if (written)
        *written = bytes.size();
    if (bytes.size() > maxFileSize) {
        *problem = tooLargeProblem(maxFileSize);
        if (tooLarge)
            *tooLarge = true;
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
    // The same open file as the temporary one, which keeps the lock once that is closed. Nobody
    // else knows the file yet: only a file system that cannot lock refuses, and it is written
    // unlocked then.
    FileDescriptor held;
    if (lock) {
        held = FileDescriptor(::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0));
        if (held)
            ::flock(held.get(), LOCK_EX | LOCK_NB);
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit()) {
        *problem = file.errorString();
        return false;
    }
    if (lock)
        *lock = std::move(held);
    return true;
}

} // namespace

bool writeSettingsFile(const QString& path, plist_t root, qint64 maxFileSize, QString* problem, qint64* written,
                       bool* tooLarge)
{
    return writeDocument(path, root, maxFileSize, problem, written, tooLarge, nullptr);
}

bool ensureFolder(const QString& folder, QString* problem)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!makePrivateFolder(folder)) {
        *problem = QStringLiteral("the folder %1 could not be created").arg(folder);
        return false;
    }
    return true;
}

namespace {

// A free name "<name>.corrupt-<UTC time>" (plus "-2", "-3"…) beside the settings file.
QString asideName(const QString& path)
{
    const QString base = path + QLatin1String(".corrupt-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    return target;
}

} // namespace

QString copyAside(const QString& path, bool* made)
{
    if (made)
        *made = false;
    const RegularFileRead read = readRegularFile(path, std::numeric_limits<qint64>::max());
    if (read.outcome != RegularFileRead::Outcome::Read)
        return QString();
    const QString target = asideName(path);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0 || file.write(read.bytes) != read.bytes.size()) {
        file.cancelWriting();
        return QString();
    }
    if (!file.commit())
        return QString();
    if (const QString earlier = earlierCopyWithSameBytes(path, target); !earlier.isEmpty() && QFile::remove(target))
        return earlier;
    if (made)
        *made = true;
    return target;
}

QString keepAside(const QString& path)
{
    const QString target = asideName(path);
    if (!QFile::rename(path, target))
        return QString();
    // A file that comes back at every start (another tool puts it back, say) is kept once. Compared
    // once moved, where nobody writes to it any more; the copy kept earlier stays whatever happens.
    if (const QString earlier = earlierCopyWithSameBytes(path, target); !earlier.isEmpty() && QFile::remove(target))
        return earlier;
    return target;
}

QStringList sideFilesOf(const QString& path)
{
    return filesBeside(path, QStringLiteral("\\.pending-\\d{8}T\\d{9}Z-\\d+"));
}

QString newSideFilePath(const QString& path, const QDateTime& at)
{
    return path + QStringLiteral(".pending-") + at.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'")) + u'-'
           + QString::number(QCoreApplication::applicationPid());
}

std::optional<HeldSideFile> claimSideFile(const QString& path)
{
    // Without blocking: anyone may have put a FIFO in its place.
    FileDescriptor lock(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!lock)
        return errno == ENOENT ? std::nullopt : std::optional(HeldSideFile{path, FileDescriptor()});
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return std::nullopt;
    // Locked once its holder removed it and let go.
    struct stat info {};
    if (::fstat(lock.get(), &info) == 0 && info.st_nlink == 0)
        return std::nullopt;
    return HeldSideFile{path, std::move(lock)};
}

std::optional<HeldSideFile> writeHeldSideFile(const QString& path, plist_t root, qint64 maxFileSize, QString* problem)
{
    HeldSideFile held{path, FileDescriptor()};
    if (!writeDocument(path, root, maxFileSize, problem, nullptr, nullptr, &held.lock))
        return std::nullopt;
    return held;
}

} // namespace quillery
