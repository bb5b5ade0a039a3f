#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

#include <QDialog>
#include <QWidget>

namespace quillery {

class SheetBinding;

// Ties a Boolean flag (a Q_PROPERTY with a change signal, of the view state or of a
// screen) to a window-modal dialog: the flag turning true opens the dialog with open(), never
// exec(); the flag turning false closes it; the dialog finishing clears the flag. Screens register
// the dialogs of later features here; until a flag has a dialog, the controls bound to it are
// disabled and the flag opens nothing. Main thread.
class SheetHost final : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<QDialog*(QWidget* parent)>;

    // Dialogs open over window.
    explicit SheetHost(QWidget* window, QObject* parent = nullptr);
    ~SheetHost() override;

    // A new dialog from factory each time the flag turns true. A flag already true opens at once.
    void registerSheet(QObject* owner, const char* flag, Factory factory);
    [[nodiscard]] bool isRegistered(const QObject* owner, const char* flag) const;
    // The open dialog of that flag, or nullptr.
    [[nodiscard]] QDialog* dialog(const QObject* owner, const char* flag) const;

    // Keeps control (a QWidget or a QAction) enabled exactly while the flag has a dialog.
    void bindControl(QObject* control, const QObject* owner, const char* flag);

private:
    friend class SheetBinding;
    using Key = QPair<const QObject*, QByteArray>;
    SheetBinding* binding(const QObject* owner, const char* flag) const;

    QPointer<QWidget> window_;
    QHash<Key, SheetBinding*> bindings_;
    QHash<Key, QList<QPointer<QObject>>> controls_;
};

// Sizes a sheet to preferred, or, inside a smaller window (its parent's), to that window less a
// margin, down to a usable least.
void fitSheetToWindow(QDialog& sheet, QSize preferred);

} // namespace quillery
