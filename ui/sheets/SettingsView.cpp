/*
 * Builds the settings sheet: a window-modal dialog holding a NavigationStack whose first page is a
 * scrolling form of rounded groups. Most controls bind both ways to Preferences, writing on a user
 * change and following the preferences' change signals. The sync folder goes through the sync
 * session, the icon through AppIconChoice, and the version and suggestion rows open further pages.
 * Links come from build settings through SettingsLinks, and rows whose link is empty are left out.
 * Showing the sheet first moves a plainly stored API key into the secret store.
 */
#include "ui/sheets/SettingsView.h"

#include "app/AppManager.h"
#include "app/Preferences.h"
#include "app/ViewState.h"
#include "sync/SyncSession.h"
#include "ui/components/AppIconChoice.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/FileChooser.h"
#include "ui/components/FocusChain.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/SecretField.h"
#include "ui/components/SheetHost.h"
#include "ui/components/Stepper.h"
#include "ui/library/WishViewSheetView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef QUILLERY_DEVELOPER_NAME
// A build may define these; otherwise the settings are empty, and buildForm leaves out the rows
// that need them.
#define QUILLERY_DEVELOPER_NAME ""
#endif
#ifndef QUILLERY_DEVELOPER_URL
#define QUILLERY_DEVELOPER_URL ""
#endif
#ifndef QUILLERY_SUPPORT_URL
#define QUILLERY_SUPPORT_URL ""
#endif

namespace quillery {

namespace {

// The left and right inset of every row, also used to indent section headers and footnotes.
constexpr int kRowMargin = 12;
constexpr int kGroupRadius = 10;

// A section's rows on the base colour, in a rounded group on the window colour.
class FormGroup final : public QWidget {
public:
    explicit FormGroup(QWidget* parent) : QWidget(parent)
    {
        rows_ = new QVBoxLayout(this);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(0);
    }

    // Adds a row, with a hairline above it when it is not the first.
    void addRow(QWidget* row)
    {
        // The first row gets no line, so a group with one row has none.
        if (rows_->count() > 0) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setForegroundRole(QPalette::Midlight);
            line->setContentsMargins(kRowMargin, 0, 0, 0);
            rows_->addWidget(line);
        }
        rows_->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Lighter than the window in both appearances; in dark, where the base colour is the
        // darker one, a check box's box would not stand out on it.
        const QColor base = palette().color(QPalette::Base);
        const QColor window = palette().color(QPalette::Window);
        // In dark, where the base is darker than the window, the fill is the window colour made
        // 30% lighter; in light it is the base colour itself.
        painter.setBrush(base.lightness() < window.lightness() ? window.lighter(130) : base);
        painter.drawRoundedRect(QRectF(rect()), kGroupRadius, kGroupRadius);
    }

private:
    QVBoxLayout* rows_;
};

QFont smallFont(const QWidget* widget)
{
    QFont font = widget->font();
    // 85% of the widget's own size; for example, 13 points becomes 11.05.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(smallFont(label));
    // The placeholder role gives the palette's dimmed text colour, which follows light and dark.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A row: its layout, with the form's margins.
QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    // 8 pixels above and below the row's content, and 8 between its items.
    layout->setContentsMargins(kRowMargin, 8, kRowMargin, 8);
    layout->setSpacing(8);
    return layout;
}

// A row that holds widget centred.
QWidget* centredRow(QWidget* widget, QWidget* parent)
{
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = rowLayout(row);
    // Equal stretches on both sides centre the widget at any row width.
    layout->addStretch(1);
    layout->addWidget(widget);
    layout->addStretch(1);
    return row;
}

// A label of one link, which is one stop of Tab and Shift+Tab, the link chosen (Enter opens it).
// Qt's label is a stop of its own before its links, which shows nothing, and Shift+Tab never leaves
// a link at its start.
class LinkLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        // Only keyboard traversal moves on to the link; a mouse click keeps QLabel's own focus
        // handling.
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(true);
    }

    // Skips QLabel's stepping through its own links, so the next Tab or Shift+Tab leaves the
    // label.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// A link-coloured text that opens url (an empty one: nothing, its linkActivated says it was
// pressed); the palette's link colour follows light and dark.
QLabel* linkLabel(const QString& text, const QUrl& url, QWidget* parent)
{
    auto* link = new LinkLabel(parent);
    link->setTextFormat(Qt::RichText);
    // An empty url still needs an href to render as a link, and "#" serves. Both href and text are
    // HTML-escaped, so a name containing < or & shows as written.
    const QString href = url.isEmpty() ? QStringLiteral("#") : url.toString(QUrl::FullyEncoded);
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(),
                                                               text.toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    if (url.isEmpty())
        return link;
    link->setToolTip(url.toDisplayString());
    // The url is captured by value, so the label keeps opening the address it was built with.
    QObject::connect(link, &QLabel::linkActivated, link, [url] { QDesktopServices::openUrl(url); });
    return link;
}

// The icon drawn in a circle (a 40-point square with a corner radius of 20), as the picker shows it.
QIcon roundIcon(const QIcon& icon, int size, qreal devicePixelRatio)
{
    // Drawn in device pixels; for example, a 40-point icon at ratio 2 is an 80 × 80 pixmap painted
    // in 40-point coordinates.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Radii of half the side turn the rounded rectangle into a circle.
    clip.addRoundedRect(QRectF(0, 0, size, size), size / 2.0, size / 2.0);
    painter.setClipPath(clip);
    icon.paint(&painter, QRect(0, 0, size, size));
    // A faint ring, so that a tile of the form's own colour keeps its edge.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(128, 128, 128, 90), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel, so the 1-pixel pen falls wholly inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    return QIcon(pixmap);
}

// Five 18-point stars with 3 points between them: 5 × 18 + 4 × 3 = 102 wide.
constexpr QSize kFiveStarsSize(5 * 18 + 4 * 3, 18);

QIcon fiveStars(qreal devicePixelRatio)
{
    const QColor gold(0xF5, 0xB3, 0x01);
    const QPixmap star = IconLibrary::pixmap(u"star.fill", gold, QSize(18, 18), devicePixelRatio);
    QPixmap stars(kFiveStarsSize * devicePixelRatio);
    stars.setDevicePixelRatio(devicePixelRatio);
    stars.fill(Qt::transparent);
    QPainter painter(&stars);
    for (int i = 0; i < 5; ++i)
        painter.drawPixmap(i * 21, 0, star);
    return QIcon(stars);
}

// Build settings are read as UTF-8.
QString buildSetting(const char* value) { return QString::fromUtf8(value); }

// A flat button of the form that shows the keyboard's focus, which the style draws on none.
void outlineFocus(QPushButton* button)
{
    button->setFlat(true);
    // The border is always there but transparent, so colouring it on focus does not change the
    // button's size.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; border: 1px solid transparent; border-radius: 5px; }"
                                         "QPushButton:focus { border-color: palette(highlight); }"
                                         "QPushButton:pressed { background: palette(midlight); }"));
}

} // namespace

SettingsLinks SettingsLinks::fromBuild()
{
    // The project link is taken from the suggestion page's URL, not from a build setting.
    return {buildSetting(QUILLERY_DEVELOPER_NAME), QUrl(buildSetting(QUILLERY_DEVELOPER_URL)),
            QUrl(buildSetting(QUILLERY_SUPPORT_URL)), QUrl(WishViewSheetView::projectUrl())};
}

SettingsView::SettingsView(const ScreenContext& context, QWidget* parent, SettingsLinks links)
    : QDialog(parent), context_(context), links_(std::move(links))
{
    setWindowTitle(kTitle);
    // Window-modal, so it blocks only the window it belongs to.
    setWindowModality(Qt::WindowModal);
    fitSheetToWindow(*this, QSize(520, 720));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new NavigationStack(this);
    layout->addWidget(stack_);

    form_ = new QScrollArea(stack_);
    form_->setObjectName(QStringLiteral("settingsForm"));
    form_->setWidgetResizable(true);
    form_->setFrameShape(QFrame::NoFrame);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control, the page following; the page itself would be a stop that
    // shows none.
    form_->setFocusPolicy(Qt::NoFocus);
    FocusChain::followFocus(form_);
    form_->setWidget(buildForm());

    // This Done sits in the stack's bar for the form page and accepts the whole dialog.
    auto* done = new QPushButton(tr("Done"));
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    stack_->push(form_, kTitle, done);
}

QWidget* SettingsView::buildForm()
{
    auto* content = new QWidget;
    // The window role shows behind the groups, which paint their own lighter fill over it.
    content->setBackgroundRole(QPalette::Window);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(16, 8, 16, 16);
    form->setSpacing(0);
    Preferences& preferences = context_.preferences;

    // A section: its header (when it has one) above its group of rows.
    const auto section = [&](const QString& header) {
        if (!header.isEmpty()) {
            QLabel* label = secondaryLabel(header, content);
            label->setContentsMargins(kRowMargin, 0, 0, 4);
            form->addWidget(label);
        }
        auto* group = new FormGroup(content);
        form->addWidget(group);
        return group;
    };
    const auto gap = [&] { form->addSpacing(20); };
    const auto footnote = [&](const QString& text) {
        QLabel* label = secondaryLabel(text, content);
        label->setWordWrap(true);
        label->setContentsMargins(kRowMargin, 6, kRowMargin, 0);
        form->addWidget(label);
    };
    // A switch bound both ways to one of the preferences' flags.
    const auto addSwitch = [&](FormGroup* group, const QString& text, const char* name, bool (Preferences::*get)() const,
                               void (Preferences::*set)(bool), void (Preferences::*changed)()) {
        auto* row = new QWidget(group);
        auto* box = new QCheckBox(text, row);
        box->setObjectName(QLatin1String(name));
        // The box starts from the stored value.
        box->setChecked((preferences.*get)());
        rowLayout(row)->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [&preferences, set](bool on) { (preferences.*set)(on); });
        // The box is the connection's context, so the connection ends when the box is destroyed.
        connect(&preferences, changed, box, [box, &preferences, get] {
            // Blocked so that following an outside change does not emit toggled and write the same
            // value back.
            const QSignalBlocker blocker(box);
            box->setChecked((preferences.*get)());
        });
        group->addRow(row);
    };

    FormGroup* group = section(tr("OPTIONS"));
    addSwitch(group, QStringLiteral("Check for new clipboard text "), "autoLoadClipboard", &Preferences::autoLoadClipboard,
              &Preferences::setAutoLoadClipboard, &Preferences::autoLoadClipboardChanged);
    footnote(QStringLiteral("Every time app opens will detect new text on the clipboard and will ask you to load it as "
                            "input text"));
    gap();

    // An empty header gives a group with no label, set apart from the one above only by the gap.
    group = section(QString());
    addSwitch(group, QStringLiteral("Live results "), "liveResults", &Preferences::liveResults, &Preferences::setLiveResults,
              &Preferences::liveResultsChanged);
    footnote(QStringLiteral("App will show you new results based on selected workflow as you type input text. If you "
                            "disable this option you will need to press \u201cRun\u201d to update results."));
    gap();

    group = section(QString());
    addSwitch(group, QStringLiteral("Remember last selected workflow"), "rememberSelection",
              &Preferences::rememberSelection, &Preferences::setRememberSelection,
              &Preferences::rememberSelectionChanged);
    gap();

    group = section(QString());
    // This platform syncs through the folder chosen below, not through a vendor's cloud.
    addSwitch(group, QStringLiteral("Sync Workflows through a folder"), "iCloudSyncEnabled",
              &Preferences::iCloudSyncEnabled, &Preferences::setICloudSyncEnabled,
              &Preferences::iCloudSyncEnabledChanged);
    {
        // The folder the user's own file-sync tool keeps alike on every computer.
        auto* row = new QWidget(group);
        QHBoxLayout* layout = rowLayout(row);
        layout->addWidget(new QLabel(tr("Sync folder"), row));
        syncFolder_ = new QLabel(row);
        syncFolder_->setObjectName(QStringLiteral("syncFolder"));
        syncFolder_->setTextFormat(Qt::PlainText);
        syncFolder_->setForegroundRole(QPalette::PlaceholderText);
        syncFolder_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // An ignored width lets a long path shrink into the room left instead of widening the
        // form; the tooltip holds the full path.
        syncFolder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(syncFolder_, 1);
        auto* choose = new QPushButton(tr("Choose\u2026"), row);
        choose->setObjectName(QStringLiteral("chooseSyncFolder"));
        choose->setAutoDefault(false);
        layout->addWidget(choose);
        connect(choose, &QPushButton::clicked, this, &SettingsView::chooseSyncFolder);
        group->addRow(row);
        // Filled now from the sync session, and again after each choice of folder.
        showSyncFolder();
    }
    gap();

    group = section(tr("TEXT"));
    {
        auto* row = new QWidget(group);
        QHBoxLayout* layout = rowLayout(row);
        layout->addWidget(new QLabel(QStringLiteral("Font Size: "), row));
        auto* value = new QLabel(row);
        value->setObjectName(QStringLiteral("fontSizeValue"));
        layout->addWidget(value);
        layout->addStretch(1);
        auto* stepper = new Stepper(kFontSizeMinimum, kFontSizeMaximum, row);
        stepper->setObjectName(QStringLiteral("fontSizeStepper"));
        stepper->setContentsMargins(0, 0, 3, 0);
        layout->addWidget(stepper);
        // Sets both the label and the stepper from preferences, so a change from either source
        // shows in both.
        const auto showValue = [value, stepper, &preferences] {
            value->setText(QString::number(qint64(preferences.fontSize())));
            stepper->setValue(preferences.fontSize());
        };
        showValue();
        // The value label is the context, so the connection ends with the row.
        connect(&preferences, &Preferences::fontSizeChanged, value, showValue);
        // Stored as stepped; the editors draw it clamped.
        connect(stepper, &Stepper::stepped, &preferences, [&preferences](qint64 size) { preferences.saveFontSize(int(size)); });
        group->addRow(row);

        auto* previewRow = new QWidget(group);
        auto* previewLayout = new QVBoxLayout(previewRow);
        previewLayout->setContentsMargins(kRowMargin, 4, kRowMargin, 8);
        // Bound to the font size property, so the sample follows every change without a connection
        // here.
        auto* preview = new MyTextEditor(preferences.bindableFontSize(), previewRow);
        preview->setObjectName(QStringLiteral("fontSizePreview"));
        preview->setText(kDemoText);
        // A sample to read, not to type in; Tab passes it as any other control.
        preview->setReadOnly(true);
        preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        preview->setAccessibleName(tr("Font size preview"));
        // The sample whole, however large the size.
        preview->fitHeightToText(50);
        previewLayout->addWidget(preview);
        group->addRow(previewRow);
    }
    gap();

    group = section(tr("APP ICON"));
    {
        const std::optional<QString> stored = preferences.alternateIconName();
        // A stored name that is not in the list, or no stored name, selects the primary icon.
        selectedIcon_ = stored && AppIconChoice::names().contains(*stored) ? *stored : AppIconChoice::kPrimary.toString();
        auto* row = new QWidget(group);
        QHBoxLayout* layout = rowLayout(row);
        layout->addWidget(new QLabel(tr("App Icon"), row));
        layout->addStretch(1);
        // QButtonGroup is exclusive by default, so checking one icon unchecks the others.
        auto* buttons = new QButtonGroup(row);
        for (const QString& name : AppIconChoice::names()) {
            auto* button = new QToolButton(row);
            button->setObjectName(name);
            button->setAccessibleName(name);
            button->setToolTip(name);
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setIconSize(QSize(kIconPreviewSize, kIconPreviewSize));
            // Rendered once, at the dialog's device pixel ratio when the form is built.
            button->setIcon(roundIcon(AppIconChoice::icon(name), kIconPreviewSize, devicePixelRatioF()));
            button->setChecked(name == selectedIcon_);
            buttons->addButton(button);
            layout->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this, name] { chooseIcon(name); });
        }
        group->addRow(row);
    }
    gap();

    group = section(QStringLiteral("OpenAI API KEY"));
    {
        auto* row = new QWidget(group);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(kRowMargin, 8, kRowMargin, 8);
        column->setSpacing(4);
        apiKey_ = new SecretField(row);
        apiKey_->setObjectName(QStringLiteral("apiKey"));
        apiKey_->setPlaceholderText(kApiKeyPlaceholder);
        apiKey_->setValue(preferences.apiKey());
        column->addWidget(apiKey_);
        // Edits write the key, and a change from elsewhere rewrites the field.
        connect(apiKey_, &TextField::valueEdited, &preferences, &Preferences::setApiKey);
        connect(&preferences, &Preferences::apiKeyChanged, apiKey_,
                [this, &preferences] { apiKey_->setValue(preferences.apiKey()); });
        // Where no keyring service runs the key falls back to the private settings file.
        apiKeyStorage_ = new ElidedLabel(row);
        apiKeyStorage_->setObjectName(QStringLiteral("apiKeyStorage"));
        apiKeyStorage_->setFont(smallFont(apiKeyStorage_));
        apiKeyStorage_->setForegroundRole(QPalette::PlaceholderText);
        apiKeyStorage_->setParts(kApiKeyInFileNote);
        column->addWidget(apiKeyStorage_);
        connect(&preferences, &Preferences::apiKeyStorageChanged, this, &SettingsView::showApiKeyStorage);
        // The storage note is visible only while the preferences report the key in the settings
        // file.
        showApiKeyStorage();
        group->addRow(row);

        // Made without a parent; centredRow's layout reparents it to the row.
        QLabel* link = linkLabel(QStringLiteral("Go to OpenAI Acount"), kApiKeysPage, nullptr);
        link->setObjectName(QStringLiteral("apiKeysPage"));
        group->addRow(centredRow(link, group));
    }
    gap();

    group = section(tr("ABOUT"));
    {
        auto* row = new QWidget(group);
        QHBoxLayout* layout = rowLayout(row);
        layout->addWidget(new QLabel(tr("Version"), row));
        layout->addStretch(1);
        // Opens the what's-new page, so it reads as a link.
        QLabel* version = linkLabel(AppManager::versionText(), QUrl(), row);
        version->setObjectName(QStringLiteral("version"));
        version->setToolTip(tr("What's new"));
        layout->addWidget(version);
        // linkActivated fires because the label has an href, even though no URL is opened.
        connect(version, &QLabel::linkActivated, this, &SettingsView::showVersionNotes);
        group->addRow(row);

        if (!links_.developer.isEmpty()) {
            auto* developerRow = new QWidget(group);
            QHBoxLayout* developerLayout = rowLayout(developerRow);
            developerLayout->addWidget(new QLabel(tr("Developer"), developerRow));
            developerLayout->addStretch(1);
            // With no developer name set, the link shows the URL's host.
            const QString name = links_.developerName.isEmpty() ? links_.developer.host() : links_.developerName;
            QLabel* link = linkLabel(name, links_.developer, developerRow);
            link->setObjectName(QStringLiteral("developer"));
            developerLayout->addWidget(link);
            group->addRow(developerRow);
        }
    }
    gap();

    // The store's pages have no handler here: the project's page takes the review's place, and
    // there is no other edition to point to.
    if (!links_.project.isEmpty()) {
        group = section(QStringLiteral("Rate on App Store"));
        // Five stars, drawn from our symbol rather than the emoji, which many desktops' fonts lack.
        auto* rate = new QPushButton;
        rate->setObjectName(QStringLiteral("rate"));
        rate->setAccessibleName(QStringLiteral("\u2B50\u2B50\u2B50\u2B50\u2B50"));
        rate->setIcon(fiveStars(devicePixelRatioF()));
        rate->setIconSize(kFiveStarsSize);
        outlineFocus(rate);
        rate->setAutoDefault(false);
        rate->setToolTip(links_.project.toDisplayString());
        connect(rate, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(links_.project); });
        group->addRow(centredRow(rate, group));
        gap();
    }

    group = section(tr("Support"));
    {
        auto* row = new QWidget(group);
        QHBoxLayout* layout = rowLayout(row);
        auto* suggest = new QPushButton(tr("Suggest Feature"), row);
        suggest->setObjectName(QStringLiteral("suggestFeature"));
        suggest->setFlat(true);
        suggest->setAutoDefault(false);
        // Left-aligned with no padding, so the flat button reads as the row's label, with the
        // chevron at the right.
        suggest->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
        layout->addWidget(suggest, 1);
        auto* chevron = new QLabel(row);
        // The chevron's colour is taken from the palette once, when the form is built.
        chevron->setPixmap(IconLibrary::pixmap(u"arrowtriangle.forward.fill", palette().color(QPalette::PlaceholderText),
                                               QSize(12, 12), devicePixelRatioF()));
        layout->addWidget(chevron);
        connect(suggest, &QPushButton::clicked, this, &SettingsView::pushSuggestFeature);
        group->addRow(row);

        // Contact Support appears only when there is a support link.
        if (!links_.support.isEmpty()) {
            QLabel* link = linkLabel(tr("Contact Support"), links_.support, nullptr);
            link->setObjectName(QStringLiteral("contactSupport"));
            group->addRow(centredRow(link, group));
        }
    }
    gap();

    group = section(QString());
    {
        // A second Done at the end of the form, which also accepts the dialog.
        auto* done = new QPushButton(tr("Done"));
        done->setObjectName(QStringLiteral("doneBottom"));
        outlineFocus(done);
        done->setAutoDefault(false);
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        group->addRow(centredRow(done, group));
    }
    // The trailing stretch keeps the groups at the top when the sheet is taller than the form.
    form->addStretch(1);
    return content;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A key still kept in the clear moves into the secret store; the store's key is never copied
    // back into a plain file.
    context_.preferences.moveApiKeyToSecretStore();
    // The key is read again after the move, so the field shows what preferences return now.
    apiKey_->setValue(context_.preferences.apiKey());
}

void SettingsView::showApiKeyStorage()
{
    apiKeyStorage_->setVisible(context_.preferences.apiKeyInSettingsFile());
}

void SettingsView::showSyncFolder()
{
    const QString path = context_.app.syncSession().folderPath();
    // An empty path shows "None" with no tooltip; any other path uses the platform's native
    // separators.
    syncFolder_->setText(path.isEmpty() ? tr("None") : QDir::toNativeSeparators(path));
    syncFolder_->setToolTip(path.isEmpty() ? QString() : QDir::toNativeSeparators(path));
}

void SettingsView::chooseSyncFolder()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Folder;
    request.title = tr("Sync folder");
    // The chooser opens at the current folder.
    request.directory = context_.app.syncSession().folderPath();
    FileChooser::choose(this, request, [this](const std::optional<QString>& path) {
        // Cancelling gives no path and changes nothing; choosing a folder sets it without changing
        // the sync switch.
        if (!path)
            return;
        context_.app.syncSession().setFolderPath(*path);
        showSyncFolder();
    });
}

void SettingsView::chooseIcon(const QString& name)
{
    // Names outside the list are ignored.
    if (!AppIconChoice::names().contains(name))
        return;
    selectedIcon_ = name;
    // The primary icon is stored as no alternate name, and any other icon as its own name; the
    // group has already checked the clicked button.
    const std::optional<QString> alternate = name == AppIconChoice::kPrimary ? std::nullopt : std::optional(name);
    context_.preferences.setAlternateIconName(alternate);
    AppIconChoice::apply(alternate);
}

void SettingsView::showVersionNotes()
{
    // Closing first clears the sheet's flag; the what's-new page then opens over the window.
    accept();
    context_.viewState.setOpenIntroScreen(true);
}

void SettingsView::pushSuggestFeature()
{
    auto* wish = new WishViewSheetView;
    // Widget flags make the dialog a plain child widget, so it can be a page of the stack rather
    // than a window of its own.
    wish->setWindowFlags(Qt::Widget);
    wish->setObjectName(QStringLiteral("suggestFeaturePage"));
    // Its "Done" (or Esc) goes back to the form.
    connect(wish, &QDialog::finished, this, [this] { stack_->pop(); });
    stack_->push(wish, wish->windowTitle());
    wish->show();
    // Esc then goes back rather than closing the settings.
    wish->setFocus(Qt::OtherFocusReason);
}

} // namespace quillery
