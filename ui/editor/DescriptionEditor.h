#pragma once

#include "engine/TextActionSeq.h"

#include "ui/components/PlainTextEdit.h"

namespace quillery {

class WorkflowEditing;

// The workflow's description at the top of the editor's list: a borderless editor that grows from
// one to three lines, in a small font. Each edit writes the description, announces the workflow
// as changed and saves the list; it starts no run. Read-only while the workflow's edits are refused;
// an edit the settings file has no room for is undone.
class DescriptionEditor final : public PlainTextEdit {
    Q_OBJECT

public:
    static inline const QString kPlaceholder = QStringLiteral("Write a short description of the workflow");
    static constexpr int kMaximumLines = 3;

    DescriptionEditor(WorkflowEditing& editing, TextActionSeqPtr sequence, QWidget* parent = nullptr);

    // Shows the stored description unless it is what the editor holds already; a long one shows by
    // its start (showValue).
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void edited(const QString& description);
    void updateReadOnly();
    void updateHeight();
    int wrappedLines() const;
    int heightForLines(int lines) const;

    WorkflowEditing& editing_;
    TextActionSeqPtr sequence_;
};

} // namespace quillery
