#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace quillery {

class AdaptiveGridLayout;

// The picker's backgrounds: opaque black in the dark appearance, else red = green = white and blue
// 1.0 (1.0 white, 0.95 a pale blue-grey).
[[nodiscard]] QColor dynamicColor(qreal white, bool dark);
[[nodiscard]] QColor dynamicColor(qreal white);

// A searchable grid of the catalogue's symbols in file order, 64-pixel cells on a pale background;
// the selection has the accent colour under a white symbol. Picking one makes it the symbol and
// closes the picker; "Cancel" closes it and changes nothing. The search keeps the names that
// contain its text anywhere, ignoring case by the rules of the environment's locale. Children are
// named searchField, symbolGrid and cancelButton.
class SymbolPicker final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCellSize = 64;
    static constexpr int kCornerRadius = 8;
    static constexpr int kSymbolPointSize = 24;

    explicit SymbolPicker(const QString& symbol, QWidget* parent = nullptr);

    [[nodiscard]] QString symbol() const { return symbol_; }
    // The catalogue, read once; tests that change SymbolCatalogue's source get it read again.
    [[nodiscard]] static const QStringList& symbols();
    // The names of symbols() that contain the text, ignoring case; every name for an empty text.
    [[nodiscard]] static QStringList filtered(const QStringList& names, const QString& searchText);
    [[nodiscard]] const QStringList& shownSymbols() const { return shown_; }

signals:
    // A pick, just before the picker closes.
    void symbolPicked(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSymbols();

    QString symbol_;
    QLineEdit* search_ = nullptr;
    QWidget* grid_ = nullptr;
    AdaptiveGridLayout* gridLayout_ = nullptr;
    QStringList shown_;
};

} // namespace quillery
