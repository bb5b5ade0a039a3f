/*
 * Holds screen-only flags and values as Qt bindable properties, so QML or C++ can read them, set
 * them, bind them or listen for their change signals. Each property has a getter, a setter, a
 * bindable accessor and a change signal. All four are backed by one Q_OBJECT_BINDABLE_PROPERTY
 * member, which emits the signal itself. Every bool starts false except isVisibleWorkflowEditorUI,
 * which starts true, and the address starts as an empty QUrl. The class adds no behavior of its
 * own; what each flag means is up to the screens that read it.
 */
#pragma once

#include "engine/TextAction.h"

#include <QObject>
#include <QProperty>
#include <QUrl>

namespace quillery {

// What the screens show and nothing else reads back: open panels, the navigation step, the action
// being dragged, the address of the file to share. Main thread. Every property announces only a
// change of value and can be bound.
class ViewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool openSettingOnStart READ openSettingOnStart WRITE setOpenSettingOnStart NOTIFY openSettingOnStartChanged BINDABLE bindableOpenSettingOnStart)
    Q_PROPERTY(bool useMonospacedFont READ useMonospacedFont WRITE setUseMonospacedFont NOTIFY useMonospacedFontChanged BINDABLE bindableUseMonospacedFont)
    Q_PROPERTY(bool pushActive READ pushActive WRITE setPushActive NOTIFY pushActiveChanged BINDABLE bindablePushActive)
    Q_PROPERTY(quillery::TextActionPtr draggingAction READ draggingAction WRITE setDraggingAction NOTIFY draggingActionChanged BINDABLE bindableDraggingAction)
    Q_PROPERTY(bool showMenu READ showMenu WRITE setShowMenu NOTIFY showMenuChanged BINDABLE bindableShowMenu)
    Q_PROPERTY(bool vewFullResultsScreen READ vewFullResultsScreen WRITE setVewFullResultsScreen NOTIFY vewFullResultsScreenChanged BINDABLE bindableVewFullResultsScreen)
    Q_PROPERTY(QUrl shareWorkflowUrl READ shareWorkflowUrl WRITE setShareWorkflowUrl NOTIFY shareWorkflowUrlChanged BINDABLE bindableShareWorkflowUrl)
    Q_PROPERTY(bool isSharePresented READ isSharePresented WRITE setIsSharePresented NOTIFY isSharePresentedChanged BINDABLE bindableIsSharePresented)
    Q_PROPERTY(bool openIntroScreen READ openIntroScreen WRITE setOpenIntroScreen NOTIFY openIntroScreenChanged BINDABLE bindableOpenIntroScreen)
    Q_PROPERTY(bool isVisibleWorkflowEditorUI READ isVisibleWorkflowEditorUI WRITE setIsVisibleWorkflowEditorUI NOTIFY isVisibleWorkflowEditorUIChanged BINDABLE bindableIsVisibleWorkflowEditorUI)

public:
    using QObject::QObject;

    // Reading a property inside a binding makes that binding depend on it, so the binding is
    // evaluated again when the value changes.
    bool openSettingOnStart() const { return openSettingOnStart_; }
    // Setting a value removes any binding placed through the bindable, and the change signal fires
    // only when the new value differs from the current one.
    void setOpenSettingOnStart(bool value) { openSettingOnStart_ = value; }
    // The returned QBindable lets callers set a binding or observe changes. It refers to this
    // object's member, so it must not outlive the object.
    QBindable<bool> bindableOpenSettingOnStart() { return &openSettingOnStart_; }
    // The active sequence shows a table: the result is set in a monospaced font.
    bool useMonospacedFont() const { return useMonospacedFont_; }
    // Setters store the value as given; nothing here checks one flag against another.
    void setUseMonospacedFont(bool value) { useMonospacedFont_ = value; }
    QBindable<bool> bindableUseMonospacedFont() { return &useMonospacedFont_; }
    // The selected sequence is open on its own screen.
    bool pushActive() const { return pushActive_; }
    void setPushActive(bool value) { pushActive_ = value; }
    QBindable<bool> bindablePushActive() { return &pushActive_; }
    TextActionPtr draggingAction() const { return draggingAction_; }
    // Setting an action equal to the current one emits nothing.
    void setDraggingAction(const TextActionPtr& action) { draggingAction_ = action; }
    QBindable<TextActionPtr> bindableDraggingAction() { return &draggingAction_; }
    bool showMenu() const { return showMenu_; }
    void setShowMenu(bool value) { showMenu_ = value; }
    QBindable<bool> bindableShowMenu() { return &showMenu_; }
    bool vewFullResultsScreen() const { return vewFullResultsScreen_; }
    void setVewFullResultsScreen(bool value) { vewFullResultsScreen_ = value; }
    QBindable<bool> bindableVewFullResultsScreen() { return &vewFullResultsScreen_; }
    // Empty when there is none.
    QUrl shareWorkflowUrl() const { return shareWorkflowUrl_; }
    // Setting an empty QUrl marks that there is no file to share.
    void setShareWorkflowUrl(const QUrl& url) { shareWorkflowUrl_ = url; }
    QBindable<QUrl> bindableShareWorkflowUrl() { return &shareWorkflowUrl_; }
    bool isSharePresented() const { return isSharePresented_; }
    void setIsSharePresented(bool value) { isSharePresented_ = value; }
    QBindable<bool> bindableIsSharePresented() { return &isSharePresented_; }
    bool openIntroScreen() const { return openIntroScreen_; }
    void setOpenIntroScreen(bool value) { openIntroScreen_ = value; }
    QBindable<bool> bindableOpenIntroScreen() { return &openIntroScreen_; }
    bool isVisibleWorkflowEditorUI() const { return isVisibleWorkflowEditorUI_; }
    // Because this property starts true, the editor is shown until something sets it to false.
    void setIsVisibleWorkflowEditorUI(bool value) { isVisibleWorkflowEditorUI_ = value; }
    QBindable<bool> bindableIsVisibleWorkflowEditorUI() { return &isVisibleWorkflowEditorUI_; }

signals:
    // The signals carry no value; listeners read the getter after one fires.
    void openSettingOnStartChanged();
    void useMonospacedFontChanged();
    void pushActiveChanged();
    void draggingActionChanged();
    void showMenuChanged();
    void vewFullResultsScreenChanged();
    void shareWorkflowUrlChanged();
    void isSharePresentedChanged();
    void openIntroScreenChanged();
    void isVisibleWorkflowEditorUIChanged();

private:
    // Each macro ties its member to the change signal that is emitted when the value is set or a
    // binding changes it; the WITH_ARGS form below also gives its member a starting value.
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, openSettingOnStart_, &ViewState::openSettingOnStartChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, useMonospacedFont_, &ViewState::useMonospacedFontChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, pushActive_, &ViewState::pushActiveChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, TextActionPtr, draggingAction_, &ViewState::draggingActionChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, showMenu_, &ViewState::showMenuChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, vewFullResultsScreen_, &ViewState::vewFullResultsScreenChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, QUrl, shareWorkflowUrl_, &ViewState::shareWorkflowUrlChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, isSharePresented_, &ViewState::isSharePresentedChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ViewState, bool, openIntroScreen_, &ViewState::openIntroScreenChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ViewState, bool, isVisibleWorkflowEditorUI_, true,
                                         &ViewState::isVisibleWorkflowEditorUIChanged)
};

} // namespace quillery
