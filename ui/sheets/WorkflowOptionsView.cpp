/*
 * Edits one workflow's details in a sheet, and every control writes at once through saveChanges.
 * saveChanges hands an edit lambda to WorkflowEditing::editDetails; on refusal it closes the sheet
 * if the workflow is gone, and otherwise queues showWorkflow to put the controls back to the
 * workflow's values. The library's signals retitle the sheet or close it once the workflow leaves
 * the list, and editsRefusedChanged locks the whole form and shows a storage notice. The icon and
 * colour are held locally in icon_ and colorSelection_, which IconButton reads at paint time; the
 * first non-spontaneous show reconciles them with the workflow. The filter row appears only for
 * the text and regex modes, and isValidRegEx_ turns an invalid pattern red.
 */
#include "ui/sheets/WorkflowOptionsView.h"

#include "app/Preferences.h"
#include "app/SettingsSaveAlerts.h"
#include "app/WorkflowEditing.h"
#include "app/WorkflowLibrary.h"
#include "text/UserRegex.h"
#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"
#include "ui/components/Divider.h"
#include "ui/components/FocusChain.h"
#include "ui/components/SheetBar.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/TextField.h"
#include "ui/library/IconTile.h"
#include "ui/components/NoticeBar.h"
#include "ui/pickers/ColorSwatchView.h"
#include "ui/pickers/SymbolsPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <unicode/uregex.h>

#include <algorithm>
#include <utility>

namespace quillery {

namespace {

// The workflow's icon tile as a button. The focus shows as a ring in the highlight colour with one
// in the base colour inside it, which shows on a tile of any colour (a style's focus frame drawn
// over the tile does not).
class IconButton final : public QAbstractButton {
public:
    // Takes getters rather than values, so each paint reads the view's current icon and colour;
    // whoever changes them must call update() to see the change.
    IconButton(std::function<QString()> icon, std::function<QString()> color, QWidget* parent)
        : QAbstractButton(parent), icon_(std::move(icon)), color_(std::move(color))
    {
        setFixedSize(IconTile::kSize, IconTile::kSize);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A locked form draws the tile at the swatches' disabled opacity, so both dim alike.
        painter.setOpacity(isEnabled() ? 1.0 : ColorSwatchView::kDisabledOpacity);
        IconTile::paint(painter, rect(), IconTile::fill(color_(), Appearance::isDark()), IconTile::glyph(icon_()));
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            // Inset by one pixel so the 2-pixel ring stays inside the widget's rect.
            const QRectF edge = QRectF(rect()).adjusted(1, 1, -1, -1);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(edge, IconTile::kCornerRadius, IconTile::kCornerRadius);
            painter.setPen(QPen(palette().color(QPalette::Base), 1.5));
            // The inner ring is inset a further 1.75 with its radius 2 smaller, so it follows the
            // outer ring's curve.
            painter.drawRoundedRect(edge.adjusted(1.75, 1.75, -1.75, -1.75), IconTile::kCornerRadius - 2,
                                    IconTile::kCornerRadius - 2);
        }
    }

private:
    std::function<QString()> icon_;
    std::function<QString()> color_;
};

// The fixed width right-aligns the "apply to" and filter labels against each other, so their
// fields line up.
QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedSize(WorkflowOptionsView::kLabelWidth, WorkflowOptionsView::kLabelHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

bool compiles(const QString& pattern)
{
    // An empty pattern counts as valid, so an empty regex field is not coloured as an error;
    // UREGEX_MULTILINE lets ^ and $ match at each line.
    return pattern.isEmpty() || UserRegex::compile(pattern, UREGEX_MULTILINE).has_value();
}

} // namespace

const QStringList& WorkflowOptionsView::applyToLabels()
{
    // The order must follow RunToLinesType, since a combo index is cast straight to that enum and
    // back.
    static const QStringList labels = {QStringLiteral("All input"), QStringLiteral("Only first line"),
                                       QStringLiteral("Only last line"), QStringLiteral("Lines starting with text"),
                                       QStringLiteral("Match to regex")};
    return labels;
}

WorkflowOptionsView::WorkflowOptionsView(const ScreenContext& context, TextActionSeqPtr workflow,
                                         const QString& colorSelection, const QString& placeholderText, QWidget* parent)
    : QDialog(parent), context_(context), workflow_(std::move(workflow)), colorSelection_(colorSelection),
      placeholderText_(placeholderText)
{
    setObjectName(QStringLiteral("workflowOptions"));
    resize(460, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* done = new QPushButton(kDone, this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    bar_ = new SheetBar(nullptr, QString(), done, this);
    column->addWidget(bar_);
    column->addWidget(makeDivider(this));
    storageFullNotice_ = new NoticeBar(this);
    storageFullNotice_->setObjectName(QStringLiteral("storageFullNotice"));
    column->addWidget(storageFullNotice_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The form's controls take the focus; the page itself would be a stop that shows none.
    scroll->setFocusPolicy(Qt::NoFocus);
    FocusChain::followFocus(scroll);
    form_ = buildForm();
    scroll->setWidget(form_);
    column->addWidget(scroll, 1);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    WorkflowLibrary& library = context_.library;
    connect(&library, &WorkflowLibrary::workflowChanged, this, &WorkflowOptionsView::updateTitle);
    connect(&library, &WorkflowLibrary::workflowsReset, this, &WorkflowOptionsView::closeIfRemoved);
    connect(&library, &WorkflowLibrary::workflowRemoved, this, &WorkflowOptionsView::closeIfRemoved);
    connect(&context_.editing, &WorkflowEditing::editsRefusedChanged, this, &WorkflowOptionsView::updateLock);
    // Runs after buildForm, since these calls read the form's widgets.
    updateLock();
    updateTitle();
    updateFilterRow();
    updateFilterColor();
    updateDescriptionPlaceholder();
    name_->setFocus();
}

WorkflowOptionsView::~WorkflowOptionsView() = default;

QWidget* WorkflowOptionsView::buildForm()
{
    auto* box = new QGroupBox;
    auto* form = new QVBoxLayout(box);
    form->setSpacing(2);
    form->setContentsMargins(10, 8, 10, 8);

    form->addWidget(new QLabel(kNameLabel, box));
    // Names of any length stay whole, also when edited.
    name_ = new TextField(workflow_->name(), box);
    name_->setObjectName(QStringLiteral("nameField"));
    // Shows the start of a long name rather than its end.
    name_->setCursorPosition(0);
    form->addWidget(name_);
    form->addSpacing(12);

    form->addWidget(new QLabel(kDescriptionLabel, box));
    description_ = new MyTextEditor(context_.preferences.bindableFontSize(), box);
    description_->setObjectName(QStringLiteral("descriptionEditor"));
    description_->setFixedHeight(kDescriptionHeight);
    description_->setText(workflow_->description());
    // Lets eventFilter see the editor's focus changes, which show or hide its placeholder.
    description_->installEventFilter(this);
    form->addWidget(description_);
    form->addSpacing(8);

    alwaysVisible_ = new QCheckBox(kDescriptionAlwaysVisible, box);
    alwaysVisible_->setObjectName(QStringLiteral("descriptionAlwaysVisible"));
    alwaysVisible_->setChecked(workflow_->isDescriptionAlwaysVisible());
    form->addWidget(alwaysVisible_);
    form->addSpacing(7);
    favorite_ = new QCheckBox(kAddToFavorites, box);
    favorite_->setObjectName(QStringLiteral("favorite"));
    favorite_->setChecked(workflow_->isFavorite());
    form->addWidget(favorite_);
    form->addSpacing(10);
    form->addWidget(makeDivider(box));
    form->addSpacing(10);

    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(new QLabel(kIconLabel, box));
    iconButton_ = new IconButton([this] { return icon_; }, [this] { return colorSelection_; }, box);
    iconButton_->setObjectName(QStringLiteral("iconButton"));
    iconButton_->setToolTip(kChooseIcon);
    iconButton_->setAccessibleName(kChooseIcon);
    iconRow->addWidget(iconButton_);
    iconRow->addStretch(1);
    form->addLayout(iconRow);
    swatches_ = new ColorSwatchView(colorSelection_, box);
    swatches_->setObjectName(QStringLiteral("colorSwatches"));
    form->addWidget(swatches_);
    form->addWidget(makeDivider(box));
    form->addSpacing(10);

    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(rowLabel(kApplyToLabel, box));
    applyTo_ = new QComboBox(box);
    applyTo_->setObjectName(QStringLiteral("applyTo"));
    applyTo_->addItems(applyToLabels());
    applyTo_->setAccessibleName(kApplyToLabel);
    const int mode = int(workflow_->runToLinesType());
    // A stored mode outside the list selects the first entry rather than none; the workflow itself
    // is not changed until the user picks.
    applyTo_->setCurrentIndex(mode >= 0 && mode < applyTo_->count() ? mode : 0);
    applyRow->addWidget(applyTo_);
    applyRow->addSpacing(3);
    applyRow->addStretch(1);
    form->addLayout(applyRow);
    form->addSpacing(4);

    filterRow_ = new QWidget(box);
    auto* filterLayout = new QHBoxLayout(filterRow_);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLabel_ = rowLabel(kTextLabel, filterRow_);
    filterLabel_->setObjectName(QStringLiteral("filterLabel"));
    filterField_ = new TextField(workflow_->filterText(), filterRow_);
    filterField_->setObjectName(QStringLiteral("filterField"));
    filterLabel_->setBuddy(filterField_);
    filterLayout->addWidget(filterLabel_);
    filterLayout->addWidget(filterField_, 1);
    filterLayout->addSpacing(50);
    form->addWidget(filterRow_);

    form->addSpacing(10);
    form->addWidget(makeDivider(box));
    form->addSpacing(200);
    form->addStretch(1);

    connect(name_, &TextField::valueEdited, this,
            [this](const QString& text) { saveChanges([&](TextActionSeq& workflow) { workflow.setName(text); }); });
    connect(description_, &MyTextEditor::textEdited, this, [this](const QString& text) {
        saveChanges([&](TextActionSeq& workflow) { workflow.setDescription(text); });
        updateDescriptionPlaceholder();
    });
    connect(alwaysVisible_, &QCheckBox::clicked, this, [this](bool visible) {
        saveChanges([&](TextActionSeq& workflow) { workflow.setIsDescriptionAlwaysVisible(visible); });
    });
    connect(favorite_, &QCheckBox::clicked, this, [this](bool favorite) {
        // The library's favourites are changed only if the flag was saved, so the two stay in
        // agreement.
        if (saveChanges([&](TextActionSeq& workflow) { workflow.setIsFavorite(favorite); }))
            favoriteChanged(favorite);
    });
    connect(iconButton_, &QAbstractButton::clicked, this, &WorkflowOptionsView::openSymbolsPicker);
    connect(swatches_, &ColorSwatchView::selectionChanged, this, &WorkflowOptionsView::setColorSelection);
    // activated fires only on a user's choice, so setting the index from code never saves.
    connect(applyTo_, &QComboBox::activated, this, &WorkflowOptionsView::applyToChanged);
    connect(filterField_, &TextField::valueEdited, this, [this](const QString& text) {
        saveChanges([&](TextActionSeq& workflow) { workflow.setFilterText(text); });
    });
    return box;
}

void WorkflowOptionsView::updateLock()
{
    // Each control writes as the user acts: none may take what could not be saved.
    const bool refused = context_.editing.refusesEdits(workflow_);
    // Disabling the form disables every control inside it, and the icon tile paints dimmed.
    form_->setEnabled(!refused);
    storageFullNotice_->setNotice(refused ? SettingsSaveAlerts::fullFileReason() : QString());
}

bool WorkflowOptionsView::saveChanges(const std::function<void(TextActionSeq&)>& edit)
{
    // A false result means the edit was not stored: either edits are refused or the workflow is no
    // longer in the library.
    if (!context_.editing.editDetails(workflow_, edit)) {
        // Checked first: if the workflow is gone the sheet rejects, and the queued refresh then
        // only sets controls on a hidden sheet.
        closeIfRemoved();
        // After the control's own handler: a field is not set from inside its edit.
        QMetaObject::invokeMethod(this, &WorkflowOptionsView::showWorkflow, Qt::QueuedConnection);
        return false;
    }
    // Checked after every save, and the colour is repainted only when validity flips: typing "("
    // makes the pattern invalid and red, and typing ")" makes it valid again.
    const bool valid = compiles(workflow_->filterText());
    if (valid != isValidRegEx_) {
        isValidRegEx_ = valid;
        updateFilterColor();
    }
    return true;
}

void WorkflowOptionsView::showWorkflow()
{
    name_->setValue(workflow_->name());
    description_->setText(workflow_->description());
    for (const auto& [check, checked] : {std::pair{alwaysVisible_, workflow_->isDescriptionAlwaysVisible()},
                                         std::pair{favorite_, workflow_->isFavorite()}}) {
        // Signals are blocked while the boxes take the stored values, so nothing connected to them
        // reacts to this reset.
        const QSignalBlocker quiet(check);
        check->setChecked(checked);
    }
    {
        const QSignalBlocker quiet(applyTo_);
        // Unlike buildForm, this does not range-check the stored mode.
        applyTo_->setCurrentIndex(int(workflow_->runToLinesType()));
    }
    filterField_->setValue(workflow_->filterText());
    icon_ = workflow_->icon();
    colorSelection_ = workflow_->color();
    swatches_->setSelection(colorSelection_);
    iconButton_->update();
    updateFilterRow();
    updateDescriptionPlaceholder();
}

void WorkflowOptionsView::setIcon(const QString& name)
{
    // Picking the current icon again neither repaints nor saves.
    if (name == icon_)
        return;
    icon_ = name;
    iconButton_->update();
    // The local value and tile change first; if the save is refused, showWorkflow later restores
    // both from the workflow.
    saveChanges([&](TextActionSeq& workflow) { workflow.setIcon(name); });
}

void WorkflowOptionsView::setColorSelection(const QString& name)
{
    if (name == colorSelection_)
        return;
    colorSelection_ = name;
    // Sets the swatches too, since this is also reached from showEvent and not only from the
    // swatches' own signal.
    swatches_->setSelection(name);
    iconButton_->update();
    saveChanges([&](TextActionSeq& workflow) { workflow.setColor(name); });
}

void WorkflowOptionsView::favoriteChanged(bool favorite)
{
    if (favorite)
        context_.library.addToFavorites(workflow_->id());
    else
        context_.library.removeFromFavorites(workflow_->id());
}

void WorkflowOptionsView::applyToChanged(int index)
{
    // Choosing the current mode again keeps the filter text.
    if (index == int(workflow_->runToLinesType()))
        return;
    // A new mode starts with an empty filter in both the field and the workflow: "#" typed for
    // "Lines starting with text" does not become a regex, and an empty regex counts as valid.
    filterField_->setValue(QString());
    saveChanges([&](TextActionSeq& workflow) {
        workflow.setRunToLinesType(RunToLinesType(index));
        workflow.setFilterText(QString());
    });
    // Reads the mode back from the workflow, so a refused save leaves the row as it was.
    updateFilterRow();
}

void WorkflowOptionsView::openSymbolsPicker()
{
    // Only one picker at a time: a second click does nothing while one is held.
    if (symbolsPicker_)
        return;
    symbolsPicker_ = new SymbolsPicker(icon_, kChooseIcon, kSearchLabel, true, nullptr, this);
    // The picker deletes itself when closed.
    symbolsPicker_->setAttribute(Qt::WA_DeleteOnClose);
    symbolsPicker_->setWindowModality(Qt::WindowModal);
    // Each pick in the picker is saved at once through setIcon.
    connect(symbolsPicker_, &SymbolsPicker::selectionChanged, this, &WorkflowOptionsView::setIcon);
    symbolsPicker_->open();
}

void WorkflowOptionsView::updateTitle()
{
    const QString name = workflow_->name();
    setWindowTitle(name);
    bar_->setTitle(name);
}

void WorkflowOptionsView::updateFilterRow()
{
    const RunToLinesType mode = workflow_->runToLinesType();
    // Only "Lines starting with text" and "Match to regex" use a filter; for the other modes the
    // row is hidden.
    filterRow_->setVisible(mode == RunToLinesType::startingWithText || mode == RunToLinesType::regex);
    filterLabel_->setText(mode == RunToLinesType::regex ? kRegexLabel : kTextLabel);
    // Screen readers announce the field by the label it currently shows.
    filterField_->setAccessibleName(filterLabel_->text());
    updateFilterColor();
}

void WorkflowOptionsView::updateFilterColor()
{
    QPalette palette = filterField_->palette();
    // Plain white or black from the appearance; red replaces it only for an invalid pattern in
    // regex mode, never for the text filter.
    QColor text = Appearance::isDark() ? QColor(Qt::white) : QColor(Qt::black);
    if (workflow_->runToLinesType() == RunToLinesType::regex && !isValidRegEx_)
        text = QColor(Qt::red);
    palette.setColor(QPalette::Text, text);
    filterField_->setPalette(palette);
}

void WorkflowOptionsView::updateDescriptionPlaceholder()
{
    // Grey text in the empty editor until it takes the focus.
    const bool show = description_->text().isEmpty() && !description_->hasFocus();
    description_->setPlaceholderText(show ? placeholderText_ : QString());
}

void WorkflowOptionsView::closeIfRemoved()
{
    const SequenceList& workflows = context_.library.workflowsSeqArray();
    // Found by pointer identity. The visibility check keeps a hidden sheet from rejecting again
    // after a reset or removal.
    if (std::find(workflows.begin(), workflows.end(), workflow_) == workflows.end() && isVisible())
        reject();
}

void WorkflowOptionsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from minimised, and any later show skip this; it runs
    // once, on the first show opened by the application.
    if (event->spontaneous() || shownOnce_)
        return;
    shownOnce_ = true;
    // The workflow's own icon and colour replace the initial ones; a difference is handled like a
    // pick, which writes the same value back, unless the workflow takes no edit now: then they are
    // only shown.
    const QString color = workflow_->color();
    if (context_.editing.refusesEdits(workflow_)) {
        icon_ = workflow_->icon();
        colorSelection_ = color;
        swatches_->setSelection(color);
        iconButton_->update();
        return;
    }
    // Both return early when the value already matches, so an unchanged icon or colour writes
    // nothing.
    setIcon(workflow_->icon());
    setColorSelection(color);
}

bool WorkflowOptionsView::eventFilter(QObject* watched, QEvent* event)
{
    // Focus in hides the placeholder and focus out brings it back if the editor is still empty.
    if (watched == description_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateDescriptionPlaceholder();
    return QDialog::eventFilter(watched, event);
}

void WorkflowOptionsView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A palette change, such as a light or dark switch, resets the filter's text colour to the
    // appearance's black or white, or red for an invalid pattern.
    if (event->type() == QEvent::PaletteChange)
        updateFilterColor();
}

} // namespace quillery
