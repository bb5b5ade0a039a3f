#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillery {

// A search field: a magnifying glass, the text (placeholder `label`) and, while there is text, a
// button that clears it; beside it "Cancel" from a click into the field until it is pressed, which
// clears the text too. Clearing with the clear button leaves "Cancel" shown. Children are named
// searchField, clearButton and cancelButton.
class SFSearchBar final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    static inline const QString kCancel = QStringLiteral("Cancel");

    SFSearchBar(const QString& label, QWidget* parent = nullptr);

    [[nodiscard]] QString searchText() const;
    void setSearchText(const QString& text);
    [[nodiscard]] bool isEditing() const { return isEditing_; }

signals:
    void searchTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setEditing(bool editing);
    void applyColors();

    QWidget* field_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QToolButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool isEditing_ = false;
};

} // namespace quillery
