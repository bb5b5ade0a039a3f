#pragma once

#include <QAccessibleWidget>

#include <utility>

namespace quillery {

class PlainTextEdit;

// What a screen reader is given of a PlainTextEdit. Its positions are the document's, which Qt's own
// accessibility events (the cursor's moves, the selection, insertions and removals) carry; so a break
// the view puts between the pieces of a long line keeps its position, given as U+2060 WORD JOINER,
// which is invisible and at which no word, sentence or line ends. Words, lines and paragraphs run
// over such breaks as over nothing; a line break is a line feed.
class PlainTextAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit PlainTextAccessible(PlainTextEdit* view);

    // The factory that makes one for every PlainTextEdit; installed once, by the first view.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] QString text(QAccessible::Text type) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    [[nodiscard]] int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    [[nodiscard]] int cursorPosition() const override;
    void setCursorPosition(int position) override;
    [[nodiscard]] QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    [[nodiscard]] int characterCount() const override;
    [[nodiscard]] QRect characterRect(int offset) const override;
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    [[nodiscard]] PlainTextEdit* view() const;
    // The item of the kind at a position: its start and end.
    [[nodiscard]] std::pair<int, int> boundaries(int offset, QAccessible::TextBoundaryType type) const;
    // The item's text, its bounds given back; none (-1) where there is none.
    QString item(std::pair<int, int> bounds, int* startOffset, int* endOffset) const;
};

} // namespace quillery
