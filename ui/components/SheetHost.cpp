/*
 * Keeps a Boolean property of an owner object and a window-modal dialog in step. registerSheet
 * checks the property, replaces any binding for the same owner and flag, connects the property's
 * change signal to the binding's sync slot and enables the controls bound before it; a final sync
 * opens the dialog at once if the flag is already true. sync opens a dialog from the factory when
 * the flag is true and none is open, and rejects the open one when the flag turns false. The
 * dialog's finished signal clears the flag and schedules the dialog's deletion.
 */
#include "ui/components/SheetHost.h"

#include "ui/components/DialogSizing.h"
#include "ui/components/UiLogging.h"

#include <QAction>
#include <QDialog>
#include <QMetaProperty>
#include <QWidget>

namespace quillery {

// One flag and its dialog; its slot is connected to the flag's change signal.
class SheetBinding final : public QObject {
    Q_OBJECT

public:
    SheetBinding(QObject* owner, QMetaProperty property, SheetHost::Factory factory, QWidget* window)
        : owner_(owner), property_(property), factory_(std::move(factory)), window_(window)
    {
    }

    QDialog* dialog() const { return dialog_; }

public slots:
    void sync()
    {
        if (!owner_)
            return;
        const bool presented = property_.read(owner_).toBool();
        if (presented && !dialog_) {
            dialog_ = factory_(window_);
            // A factory that returns null puts the flag back to false; the change signal runs sync
            // again, which finds the flag false and no dialog and does nothing.
            if (!dialog_) {
                property_.write(owner_, false);
                return;
            }
            dialog_->setWindowModality(Qt::WindowModal);
            QDialog* opened = dialog_;
            // Runs both when the user closes the dialog and after the reject below; the flag is
            // written only while still true, so a reject caused by the flag turning false writes
            // nothing.
            connect(opened, &QDialog::finished, this, [this, opened] {
                if (dialog_ == opened)
                    dialog_ = nullptr;
                opened->deleteLater();
                if (owner_ && property_.read(owner_).toBool())
                    property_.write(owner_, false);
            });
            keepTitleVisible(*dialog_);
            dialog_->open();
        } else if (!presented && dialog_) {
            dialog_->reject();
        }
    }

private:
    QPointer<QObject> owner_;
    QMetaProperty property_;
    SheetHost::Factory factory_;
    QPointer<QWidget> window_;
    QPointer<QDialog> dialog_;
};

namespace {
void setEnabled(QObject* control, bool enabled)
{
    if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setEnabled(enabled);
}
} // namespace

SheetHost::SheetHost(QWidget* window, QObject* parent)
    : QObject(parent), window_(window)
{
}

SheetHost::~SheetHost() = default;

void SheetHost::registerSheet(QObject* owner, const char* flag, Factory factory)
{
    const QMetaObject* meta = owner->metaObject();
    const int index = meta->indexOfProperty(flag);
    const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
    if (!property.isValid() || !property.hasNotifySignal() || property.metaType() != QMetaType::fromType<bool>()) {
        qCWarning(lcUi) << "no Boolean property with a change signal:" << flag;
        return;
    }
    const Key key(owner, QByteArray(flag));
    // Registering the same owner and flag again deletes the earlier binding and its connections;
    // take yields null when there is none.
    delete bindings_.take(key);
    auto* binding = new SheetBinding(owner, property, std::move(factory), window_);
    binding->setParent(this);
    bindings_.insert(key, binding);
    const int slot = binding->metaObject()->indexOfSlot("sync()");
    QMetaObject::connect(owner, property.notifySignalIndex(), binding, slot);
    // With the binding as context, a replaced binding's connection goes with it, so only the
    // current binding removes the key.
    connect(owner, &QObject::destroyed, binding, [this, key] { delete bindings_.take(key); });

    for (const QPointer<QObject>& control : controls_.value(key))
        if (control)
            setEnabled(control, true);
    binding->sync();
}

SheetBinding* SheetHost::binding(const QObject* owner, const char* flag) const
{
    return bindings_.value(Key(owner, QByteArray(flag)), nullptr);
}

bool SheetHost::isRegistered(const QObject* owner, const char* flag) const
{
    return binding(owner, flag) != nullptr;
}

QDialog* SheetHost::dialog(const QObject* owner, const char* flag) const
{
    SheetBinding* found = binding(owner, flag);
    return found ? found->dialog() : nullptr;
}

void SheetHost::bindControl(QObject* control, const QObject* owner, const char* flag)
{
    const Key key(owner, QByteArray(flag));
    controls_[key].append(control);
    setEnabled(control, bindings_.contains(key));
}

} // namespace quillery

#include "SheetHost.moc"
