#pragma once

#include "app/ScreenContext.h"
#include "engine/TextActionSeq.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace quillery {

class ColorSwatchView;
class NoticeBar;
class MyTextEditor;
class TextField;
class SheetBar;
class SymbolsPicker;

// The details of one saved workflow: name, description, whether the description always shows,
// favourite, icon, colour, and the part of the input it applies to with its text or pattern. There
// is no save step: every keystroke or choice is written through WorkflowEditing (one save and one
// live run each); "Done" or Esc only closes. A pattern that does not compile turns red and is
// stored all the same. The sheet closes when its workflow leaves the list. While the workflow's
// edits are refused (its list cannot be saved), the form is disabled under a notice that says why
// (storageFullNotice).
//
// Children are named titleLabel, doneButton, nameField, descriptionEditor, descriptionAlwaysVisible,
// favorite, iconButton, colorSwatches, applyTo, filterLabel and filterField.
class WorkflowOptionsView final : public QDialog {
    Q_OBJECT

public:
    static inline const QString kDone = QStringLiteral("Done");
    static inline const QString kNameLabel = QStringLiteral("Name:");
    static inline const QString kDescriptionLabel = QStringLiteral("Description:");
    static inline const QString kDescriptionAlwaysVisible = QStringLiteral("Description always visible on top");
    static inline const QString kAddToFavorites = QStringLiteral("Add to Favorites");
    static inline const QString kIconLabel = QStringLiteral("Icon:");
    static inline const QString kChooseIcon = QStringLiteral("Choose Icon");
    static inline const QString kSearchLabel = QStringLiteral("Search...");
    static inline const QString kApplyToLabel = QStringLiteral("Apply to:");
    static inline const QString kTextLabel = QStringLiteral("Text:");
    static inline const QString kRegexLabel = QStringLiteral("Regex:");
    static inline const QString kInitialIcon = QStringLiteral("star.fill");
    // What the editor passes: the colour selection before the workflow's is read, and the
    // description's placeholder.
    static inline const QString kInitialColor = QStringLiteral("gray");
    static inline const QString kPlaceholder = QStringLiteral("Write a short description of the workflow");
    static constexpr int kDescriptionHeight = 100;
    static constexpr int kLabelWidth = 98;
    static constexpr int kLabelHeight = 25;

    // The "Apply to:" entries in the order of RunToLinesType.
    [[nodiscard]] static const QStringList& applyToLabels();

    WorkflowOptionsView(const ScreenContext& context, TextActionSeqPtr workflow, const QString& colorSelection,
                        const QString& placeholderText, QWidget* parent = nullptr);
    ~WorkflowOptionsView() override;

    [[nodiscard]] const TextActionSeqPtr& workflow() const { return workflow_; }
    // Whether the stored pattern compiled at the last edit (true until the first).
    [[nodiscard]] bool isValidRegEx() const { return isValidRegEx_; }
    [[nodiscard]] QString icon() const { return icon_; }
    [[nodiscard]] QString colorSelection() const { return colorSelection_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildForm();
    // Writes, announces, saves and runs; false, and the sheet closing, once the workflow has left
    // the list; false, and the controls showing the workflow as it is, when the edit is refused.
    bool saveChanges(const std::function<void(TextActionSeq&)>& edit);
    // Fills the controls from the workflow; writes nothing.
    void showWorkflow();
    void setIcon(const QString& name);
    void setColorSelection(const QString& name);
    void favoriteChanged(bool favorite);
    void applyToChanged(int index);
    void openSymbolsPicker();
    void updateTitle();
    void updateFilterRow();
    void updateFilterColor();
    void updateDescriptionPlaceholder();
    void closeIfRemoved();
    void updateLock();

    ScreenContext context_;
    TextActionSeqPtr workflow_;
    QString colorSelection_;
    QString icon_ = kInitialIcon;
    QString placeholderText_;
    bool isValidRegEx_ = true;
    bool shownOnce_ = false;

    SheetBar* bar_ = nullptr;
    NoticeBar* storageFullNotice_ = nullptr;
    QWidget* form_ = nullptr;
    TextField* name_ = nullptr;
    MyTextEditor* description_ = nullptr;
    QCheckBox* alwaysVisible_ = nullptr;
    QCheckBox* favorite_ = nullptr;
    QAbstractButton* iconButton_ = nullptr;
    ColorSwatchView* swatches_ = nullptr;
    QComboBox* applyTo_ = nullptr;
    QWidget* filterRow_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    TextField* filterField_ = nullptr;
    QPointer<SymbolsPicker> symbolsPicker_;
};

} // namespace quillery
