/*
 * Implements the base of every text action: a guarded id, name and kept stored entries, atomic
 * flags, and a revision that each change of what is stored moves on. Setters change the value,
 * forget its kept entry, then take a revision and emit outside the lock.
 */
#include "engine/TextAction.h"

#include "engine/ActionFactory.h"
#include "base/Uuid.h"

namespace quillery {

TextAction::TextAction(TextActionType type, const QString& name)
    : type_(type), id_(newUuidString()), name_(name)
{
}

TextAction::~TextAction() = default;

QString TextAction::id() const
{
    std::lock_guard lock(textMutex_);
    return id_;
}

quint64 nextEditRevision()
{
    // A process-wide counter. fetch_add returns the old value, so the first revision is 1, and 0
    // stays below every revision handed out.
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void TextAction::markRevised() { revision_.store(nextEditRevision(), std::memory_order_release); }

void TextAction::setId(const QString& id)
{
    {
        std::lock_guard lock(textMutex_);
        id_ = id;
    }
    markRevised();
}

QString TextAction::name() const
{
    std::lock_guard lock(textMutex_);
    return name_;
}

void TextAction::setName(const QString& name)
{
    {
        std::lock_guard lock(textMutex_);
        // Setting the same name does nothing: no kept entry is forgotten, no revision is taken and
        // no signal is emitted.
        if (name_ == name)
            return;
        name_ = name;
        kept_.forget(u"Name");
    }
    markRevised();
    emit nameChanged();
}

void TextAction::setEnabled(bool enabled)
{
    // exchange returns the old value, so only a real change reaches the kept entry, the revision
    // and the signal.
    if (enabled_.exchange(enabled) != enabled) {
        {
            std::lock_guard lock(textMutex_);
            kept_.forget(u"Enabled");
        }
        markRevised();
        emit enabledChanged();
    }
}

void TextAction::setShowDetails(bool show)
{
    if (showDetails_.exchange(show) != show)
        emit showDetailsChanged();
}

void TextAction::setHasOptions(bool hasOptions)
{
    if (hasOptions_.exchange(hasOptions) != hasOptions)
        emit hasOptionsChanged();
}

void TextAction::setIsNew(bool isNew)
{
    if (isNew_.exchange(isNew) != isNew)
        emit isNewChanged();
}

std::shared_ptr<TextAction> TextAction::copy() const
{
    std::shared_ptr<TextAction> duplicate = makeAction(type_);
    // These go through the setters, so the copy emits its own signals. Its kept entries are then
    // copied with both mutexes held.
    duplicate->setName(name());
    duplicate->setEnabled(enabled());
    duplicate->setHasOptions(hasOptions());
    {
        std::lock_guard lock(textMutex_);
        std::lock_guard duplicateLock(duplicate->textMutex_);
        duplicate->kept_ = kept_;
    }
    duplicate->markRevised();
    return duplicate;
}

QString TextAction::transform(const QString& text, const RunContext&) { return text; }

QString TextAction::transformTaking(QString&& text, const RunContext& context)
{
    // Released before the result is returned, when transform() made a new text.
    const QString input = std::move(text);
    return transform(input, context);
}

Dictionary TextAction::toDictionary() const
{
    return {
        {QStringLiteral("Name"), name()},
        {QStringLiteral("Id"), id()},
        {QStringLiteral("Type"), rawValue(type_)},
        {QStringLiteral("Enabled"), enabled()},
    };
}

Dictionary TextAction::storedDictionary() const
{
    Dictionary dictionary = toDictionary();
    std::lock_guard lock(textMutex_);
    kept_.restoreInto(dictionary);
    return dictionary;
}

void TextAction::forgetReplacedEntries()
{
    {
        std::lock_guard lock(textMutex_);
        if (!kept_.readsOtherwise())
            return;
    }
    // toDictionary() is called with no lock held, because name() and id() take textMutex_
    // themselves and std::mutex is not recursive. It is skipped when nothing kept reads otherwise.
    const Dictionary written = toDictionary();
    std::lock_guard lock(textMutex_);
    kept_.forgetChanged(written);
}

void TextAction::takeBackOptions(const Dictionary& before)
{
    Dictionary readable = before;
    {
        std::lock_guard lock(textMutex_);
        kept_.takeOutOf(readable);
    }
    // readOptions runs outside the lock, so a class's readOptions may call back into the base
    // accessors.
    readOptions(readable);
}

void TextAction::keepUnreadEntries(const Dictionary& stored)
{
    // The id stays the text the app knows the action by, whatever was stored.
    KeptEntries kept = KeptEntries::of(stored, toDictionary(), {u"Id"});
    {
        std::lock_guard lock(textMutex_);
        kept_ = std::move(kept);
    }
    markRevised();
}

void markWithoutOptions(TextAction& action)
{
    action.setHasOptions(false);
    action.setShowDetails(false);
}

} // namespace quillery
