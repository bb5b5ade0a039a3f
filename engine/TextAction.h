#pragma once

#include "engine/KeptEntries.h"
#include "engine/TextActionType.h"
#include "base/Value.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace quillery {

class RunContext;

// One step of a workflow: text in, text out.
//
// Threads. A run calls transform() on a worker thread while the editor may change the same action
// on the main thread. Every action class follows one rule:
//   - options live in a value struct behind TextActionWithOptions; transform() takes one snapshot
//     with options() at its start and reads nothing else of the action but enabled();
//   - what a run changes of the application state (a "new" badge, a flag its panel shows) it
//     reports through the run context's reporter, which applies it on the main thread when the
//     run ends; what must show at once goes through the context's live state;
//   - the base fields below are atomics or guarded, so any thread may read them.
//
// Actions are shared objects (std::shared_ptr) that the editor edits in place; equality and hashing
// go by id alone.
class TextAction : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY showDetailsChanged)
    Q_PROPERTY(bool hasOptions READ hasOptions WRITE setHasOptions NOTIFY hasOptionsChanged)
    Q_PROPERTY(bool isNew READ isNew WRITE setIsNew NOTIFY isNewChanged)

public:
    // A fresh random id, enabled, showDetails and hasOptions true, isNew and optionsChanged false.
    TextAction(TextActionType type, const QString& name);
    ~TextAction() override;

    QString id() const;
    // Only the decoder puts a stored id back, before the action is shared.
    void setId(const QString& id);

    TextActionType type() const { return type_; }

    QString name() const;
    void setName(const QString& name);

    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool enabled);

    // Raised by the options panels on every edit; cleared by the speech action when it sends.
    bool optionsChanged() const { return optionsChanged_.load(); }
    void setOptionsChanged(bool changed) { optionsChanged_.store(changed); }

    bool showDetails() const { return showDetails_.load(); }
    void setShowDetails(bool show);

    bool hasOptions() const { return hasOptions_.load(); }
    void setHasOptions(bool hasOptions);

    bool isNew() const { return isNew_.load(); }
    void setIsNew(bool isNew);

    // A new action of the same kind with a new id, carrying name, enabled and hasOptions (in that
    // order) and the options of its class; other flags are the class defaults.
    virtual std::shared_ptr<TextAction> copy() const;

    // Never fails outward: a failure becomes the output text of the kind. The base returns its
    // input unchanged.
    virtual QString transform(const QString& text, const RunContext& context);
    // The same output for a text the caller gives up: an action may build its result in the
    // text's own storage (a text shared with another holder is copied first, so that holder's copy
    // never changes). The base hands the text to transform().
    virtual QString transformTaking(QString&& text, const RunContext& context);

    // The id of the workflow this step runs as part of its work (Call Workflow); empty for every
    // other kind. Any thread.
    virtual QString calledWorkflowId() const { return {}; }

    // "Name", "Id", "Type" and "Enabled"; classes with options add their keys.
    virtual Dictionary toDictionary() const;

    // Moves on with every change of what storedDictionary() gives, to a value above every revision
    // handed out before (see nextEditRevision()), so that caches of stored texts can tell they
    // are stale. Any thread.
    quint64 revision() const { return revision_.load(std::memory_order_acquire); }

    // What is saved: toDictionary() plus what reading the stored dictionary left unread (keys of
    // a newer version, values of another type), so that a save gives them back unchanged.
    Dictionary storedDictionary() const;
    // Only the decoder calls it, after it has read the stored dictionary into the action.
    void keepUnreadEntries(const Dictionary& stored);
    // Takes the options a stored dictionary holds (classes with options; the base has none).
    virtual void readOptions(const Dictionary& dictionary) { (void)dictionary; }
    // A change of the options was taken: the values read otherwise that it replaced no longer come
    // back (see KeptEntries).
    void forgetReplacedEntries();
    // Undoes a change of the options that cannot be kept: before is what storedDictionary() gave
    // before it.
    void takeBackOptions(const Dictionary& before);

protected:
    // Called after each change of what is stored, once the change is made.
    void markRevised();

signals:
    void nameChanged();
    void enabledChanged();
    void showDetailsChanged();
    void hasOptionsChanged();
    void isNewChanged();
    // Any option of the action's class changed.
    void optionsModified();

private:
    const TextActionType type_;
    mutable std::mutex textMutex_;
    QString id_;
    QString name_;
    KeptEntries kept_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> optionsChanged_{false};
    std::atomic<bool> showDetails_{true};
    std::atomic<bool> hasOptions_{true};
    std::atomic<bool> isNew_{false};
    std::atomic<quint64> revision_{0};
};

// A new revision for a changed action or workflow: above every one handed out before, in this
// process. A cache keyed by the highest revision of what it covers is stale once that moves.
[[nodiscard]] quint64 nextEditRevision();

using TextActionPtr = std::shared_ptr<TextAction>;

inline bool operator==(const TextAction& a, const TextAction& b) { return a.id() == b.id(); }

// For a kind without options: hasOptions and showDetails false.
void markWithoutOptions(TextAction& action);

} // namespace quillery
