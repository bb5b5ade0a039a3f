#pragma once

#include "base/Value.h"
#include "engine/KeptEntries.h"
#include "engine/LimitReached.h"
#include "engine/RequestFailed.h"
#include "engine/TextAction.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillery {

class RunContext;

// Which part of the input a workflow's actions transform. Stored as the raw value.
enum class RunToLinesType : int {
    allLines = 0,
    firstLine = 1,
    lastLine = 2,
    startingWithText = 3,
    regex = 4,
};

using ActionList = std::vector<TextActionPtr>;

// In-band markers at the front of a result.
inline constexpr QStringView kQRCodeMarker = u"[<_QR-Code_>]";
inline constexpr QStringView kImageLinkMarker = u"[<_IMGLink_>]";
inline constexpr QStringView kErrorMarker = u"[<_Error_>]";
// What a text shows in place of the output of a superseded run.
inline constexpr QStringView kCancelMarker = u"-9264837-";
inline constexpr QStringView kInvalidFilterRegexText = u"--Not valid Regex to filter input--";

// The output of a workflow's actions on a text.
struct [[nodiscard]] RunResult {
    QString text{};
    // A newer run began before the actions were through, so they gave up; text is empty.
    bool cancelled = false;
    // A step gave up at a limit (the first that did), so the text is not what the actions would
    // have made. Set by the run the starter asked for, not by the runs of called workflows.
    std::optional<LimitReached> limitReached{};
    // A step's request to a service failed (the first that did), so its output is a failure text.
    // Set like limitReached.
    std::optional<RequestFailed> requestFailed{};

    // The text as it is shown, inside a larger text or as an action's output: the cancel marker
    // for a cancelled run.
    QString textOrCancelMarker() const { return cancelled ? kCancelMarker.toString() : text; }
};

// A workflow, or the one-action sequence of a kind: an ordered list of actions and the choice of
// which part of the input they apply to.
//
// Shared like actions: the editor changes fields on the main thread while runs read them on
// workers, so every field is guarded and a run works on what it read at its start.
class TextActionSeq : public QObject {
    Q_OBJECT

public:
    // A new empty workflow: fresh id, icon "flowchart", no actions, whole-text mode.
    explicit TextActionSeq(const QString& name);
    ~TextActionSeq() override;

    // Reads a stored workflow dictionary; missing or mistyped keys fall back to the defaults.
    // Action entries that cannot be decoded become unknown actions that keep the entry; when
    // "Actions" holds anything but dictionaries, every entry does. Unknown keys and values of
    // another type are kept for toDictionary(). allowToEdit stays false.
    static std::shared_ptr<TextActionSeq> fromDictionary(const Dictionary& dictionary);
    // The workflow of a JSON object text, or nothing for anything else.
    static std::shared_ptr<TextActionSeq> fromJSONString(const QString& json);

    QString id() const;
    void setId(const QString& id);
    QString name() const;
    void setName(const QString& name);
    QString icon() const;
    void setIcon(const QString& icon);
    QString description() const;
    void setDescription(const QString& description);
    QString color() const;
    void setColor(const QString& color);
    bool allowToEdit() const;
    void setAllowToEdit(bool allow);
    bool isFolder() const;
    bool isFavorite() const;
    void setIsFavorite(bool favorite);
    RunToLinesType runToLinesType() const;
    void setRunToLinesType(RunToLinesType type);
    QString filterText() const;
    void setFilterText(const QString& text);
    bool isDescriptionAlwaysVisible() const;
    void setIsDescriptionAlwaysVisible(bool visible);

    ActionList actionsArray() const;
    void setActionsArray(ActionList actions);

    // A new workflow with a new id and copies of the actions (new ids too); never a favourite.
    std::shared_ptr<TextActionSeq> copy() const;
    // A workflow with this one's id, fields and kept entries but no actions: what an edit of the
    // fields would make of the stored form can be measured on it.
    std::shared_ptr<TextActionSeq> fieldsCopy() const;
    // Takes every stored field of other, its id, actions and the entries its reader kept included,
    // as when a version saved elsewhere takes this one's place; this workflow stays the object the
    // app holds. other must not be shared yet: its actions become this workflow's.
    void takeStoredFields(const TextActionSeq& other);

    // Runs the enabled actions on the part of the input chosen by runToLinesType. In the line
    // modes the run goes on when a newer one begins: a line whose actions were cancelled shows the
    // cancel marker in its place. In the match mode a newer run stops the matching at once and
    // cancels the run. The actions run under a context that names this workflow in its chain.
    // A step that reaches a limit gives up and the run goes on; under a context outside any
    // workflow (the starter's), the result names the first such step.
    RunResult run(const QString& input, const RunContext& context) const;
    // The same for an input the caller gives up: in the whole-text modes it passes from action to
    // action, and actions that can build their output in its storage do (see
    // TextAction::transformTaking), so that a large text is not held twice.
    RunResult run(QString&& input, const RunContext& context) const;
    // The enabled actions applied in order to one text. Before each action the run identifier is
    // compared with the one at the start; on a change the result is cancelled.
    RunResult runActions(const QString& text, const RunContext& context) const;
    // The actions applied to each match of filterText; the rest of the text stays.
    RunResult runOnRegexMatches(const QString& text, const RunContext& context) const;

    // The text without the three result markers. A marker is removed, in any case, only when the
    // text holds it as written.
    static QString stripOutputMarkers(const QString& text);

    // The stored dictionary; "APPVersion" only when asked for. What the reader left unread goes
    // back unchanged (see KeptEntries).
    Dictionary toDictionary(bool includeAppVersion) const;
    // Compact JSON of the dictionary without "APPVersion", keys sorted, a lone surrogate as its
    // escape (fromJSONString() reads it back); empty if it cannot be written. Kept until the workflow or one of its actions changes (sync compares it for every workflow).
    QString toJSONString() const;
    // Moves on with every change of what toDictionary() gives, the workflow's actions included.
    quint64 revision() const;

signals:
    void actionsArrayChanged();

private:
    // The workflow's own keys, without "Actions" and "APPVersion". The caller holds mutex_ or
    // is the only one that knows the workflow yet.
    Dictionary fieldsDictionary() const;
    RunResult runActions(QString text, const ActionList& actions, const RunContext& context) const;
    RunResult runOnRegexMatches(const QString& text, const QString& pattern, const ActionList& actions,
                                const RunContext& context) const;
    // run() without naming the limit a step reached.
    RunResult runInside(QString&& input, const RunContext& outer) const;
    // The run over chosen lines or matches gives up at limit with output.
    RunResult runReachedLimit(StepLimit limit, const QString& output, bool overMatches, const RunContext& context) const;

    // Called, holding mutex_, after each change of a stored field.
    void markRevisedLocked() { revision_ = nextEditRevision(); }
    // The same for a change of the field stored under key, whose value read otherwise goes.
    void markChangedLocked(QStringView key)
    {
        kept_.forget(key);
        markRevisedLocked();
    }

    mutable std::mutex mutex_;
    quint64 revision_ = 0;
    // The text of toJSONString() and the revision it was made at.
    mutable std::optional<std::pair<quint64, QString>> jsonText_;
    QString id_;
    QString name_;
    QString icon_;
    QString description_;
    QString color_;
    bool allowToEdit_ = false;
    bool isFavorite_ = false;
    RunToLinesType runToLinesType_ = RunToLinesType::allLines;
    QString filterText_;
    bool isDescriptionAlwaysVisible_ = false;
    ActionList actions_;
    KeptEntries kept_;
};

using TextActionSeqPtr = std::shared_ptr<TextActionSeq>;

inline bool operator==(const TextActionSeq& a, const TextActionSeq& b) { return a.id() == b.id(); }

} // namespace quillery
