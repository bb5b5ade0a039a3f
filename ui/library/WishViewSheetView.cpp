/*
 * Builds the modal sheet that explains how to ask for a new action. The constructor takes the page
 * address, by default the build's QUILLERY_PROJECT_URL. Whether that address is empty decides both
 * the body text and whether the link shows. A single Done button accepts the dialog.
 */
#include "ui/library/WishViewSheetView.h"

#include "ui/components/IconLibrary.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef QUILLERY_PROJECT_URL
// When the build defines no address the macro expands to an empty literal, so the sheet shows the
// text saying requests cannot be sent and hides the link.
#define QUILLERY_PROJECT_URL ""
#endif

namespace quillery {

QString WishViewSheetView::projectUrl() { return QStringLiteral(QUILLERY_PROJECT_URL); }

WishViewSheetView::WishViewSheetView(QWidget* parent, const QString& url) : QDialog(parent)
{
    setWindowTitle(tr("Request new Action"));
    // Window-modal: the sheet blocks only the window it belongs to, not the whole application.
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto* heading = new QLabel(tr("Missing an action?"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    // Without a page there is nobody to tell: no promise of a way that does not exist.
    auto* text = new QLabel(url.isEmpty() ? tr("This copy of Quillery names no project page, so requests cannot be "
                                               "sent from here.")
                                          : tr("Tell us which transformation you would like Quillery to learn, with "
                                               "an example of the text before and after. Every request is read."),
                            this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("link"));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The address goes into an HTML attribute, so it is escaped; a quote or angle bracket in it
    // would otherwise break the anchor.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), tr("Suggest an action on the project's page")));
    // The label is built even for an empty address and only hidden, so the layout holds the same
    // widgets either way.
    link->setVisible(!url.isEmpty());
    layout->addWidget(link);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace quillery
