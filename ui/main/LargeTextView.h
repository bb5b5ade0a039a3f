#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quillery {

// A read-only view of a text too large for an editor: it paints only the lines in sight, straight
// from the shared QString, in a fixed-pitch font without wrapping. The line index is built on a
// worker; until it arrives the view shows the text's first lines and does not scroll.
class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;

    // Shows the text (shared, not copied) from its first line; a newer text drops the index of an
    // older one still being built.
    void setText(const QString& text);
    const QString& text() const { return text_; }

    // True once the line index of the current text is there.
    bool isIndexed() const { return index_ != nullptr; }
    // Lines of the current text; 0 until indexed.
    qsizetype lineCount() const;
    // The first line in sight.
    qsizetype firstVisibleLine() const;
    // The line's text without its line break; empty beyond the end or before indexing.
    QStringView line(qsizetype number) const;

signals:
    // The line index of the current text has arrived.
    void indexed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct LineIndex {
        // Offset of each line's first unit; the text is indexed only up to 4 Gi units.
        std::vector<std::uint32_t> starts;
        qsizetype longestLine = 0;
    };
    static std::shared_ptr<const LineIndex> buildIndex(const QString& text);
    void indexArrived(quint64 generation, std::shared_ptr<const LineIndex> index);
    void updateScrollBars();
    int lineHeight() const;
    int columnWidth() const;

    QString text_;
    std::shared_ptr<const LineIndex> index_;
    quint64 generation_ = 0;
};

} // namespace quillery
