#pragma once

#include <QAbstractButton>
#include <QString>

namespace quillery {

// One symbol to pick, 25 points high: in the accent colour while it is the selection, else in the
// text colour. A click emits picked() with its name; it closes nothing itself.
class SymbolIcon final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kPointSize = 25;

    SymbolIcon(const QString& symbolName, const QString& selection, QWidget* parent = nullptr);

    [[nodiscard]] const QString& symbolName() const { return symbolName_; }
    [[nodiscard]] bool isSelection() const { return symbolName_ == selection_; }
    void setSelection(const QString& selection);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void picked(const QString& symbolName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int glyphPixels() const;

    QString symbolName_;
    QString selection_;
};

} // namespace quillery
