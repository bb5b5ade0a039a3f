#pragma once

#include "app/ScreenContext.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace quillery {

class BusyIndicator;
class ElidedLabel;
class FootToolBar;
class InputView;
class ProcessingDialog;
class ResultAreaView;
class ShareMenu;
class SheetHost;

// The main screen: the input on top and, while a sequence is active, its name, the result and the
// result's tool bar below, each half of the height; with no sequence a card that opens the menu
// (beside a menu that is always shown, it asks for the menu's search instead).
// It carries the commands menu of the navigation bar, the processing dialog and the import of
// workflow files, and handles the app becoming active.
class InputResultView : public QWidget {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Input");
    static inline const QString kPlaceholder = QStringLiteral("Type your text here!");
    static inline const QString kCardText = QStringLiteral(" Choose action to transform text ");
    static inline const QString kImportFilter = QStringLiteral("Text or JSON (*.txt *.json);;All files (*)");
    static constexpr int kHeaderFontSize = 16;
    static constexpr int kBottomStripHeight = 30;

    explicit InputResultView(const ScreenContext& context, QWidget* parent = nullptr);
    ~InputResultView() override;

    // The commands menu's button, placed in the navigation bar by the root.
    QToolButton* commandsButton() const { return commandsButton_; }

    // True while an on-screen keyboard covers the bottom on a narrow window.
    bool viewFoolToolbar() const { return viewFoolToolbar_; }

    // The handler of the app becoming active: offers new clipboard text, brings back the
    // remembered sequence when it is not already the active one, and re-reads the sync switch.
    void appBecameActive();

signals:
    // The card was pressed beside a menu that is always shown: the list's search should take the
    // focus.
    void listSearchRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildCommandsMenu();
    void refresh();
    void updateHeader();
    void share();
    void importWorkflows();
    void loadingWebResultsChanged();
    // Where the processing notice shows: this screen, or the sheet over it.
    QWidget* processingHost();
    void keyboardFrameChanged();
    void applicationStateChanged(Qt::ApplicationState state);

    ScreenContext context_;
    SheetHost* sheets_ = nullptr;
    InputView* input_ = nullptr;
    QWidget* resultSection_ = nullptr;
    QWidget* header_ = nullptr;
    ElidedLabel* headerName_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    QWidget* busySpace_ = nullptr;
    ResultAreaView* resultArea_ = nullptr;
    QWidget* bottomStrip_ = nullptr;
    FootToolBar* toolBar_ = nullptr;
    QWidget* cardArea_ = nullptr;
    QAbstractButton* infoCard_ = nullptr;
    QToolButton* commandsButton_ = nullptr;
    QMenu* commandsMenu_ = nullptr;
    QAction* settingsAction_ = nullptr;
    ProcessingDialog* processing_ = nullptr;
    ShareMenu* shareMenu_ = nullptr;
    QMetaObject::Connection sequenceConnection_;
    bool viewFoolToolbar_ = false;
    bool shownOnce_ = false;
};

} // namespace quillery
