#include "ui/main/ProcessingDialog.h"

#include "app/RunController.h"
#include "ui/main/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillery {

ProcessingDialog::ProcessingDialog(RunController& runs, QWidget* parent) : QDialog(parent), runs_(runs)
{
    // No title and no way to close it but the end of the request.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* busy = new BusyIndicator(this);
    busy->setRunning(true);
    auto* label = new QLabel(kText, this);
    QFont headline = label->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    label->setFont(headline);
    row->addStretch(1);
    row->addWidget(busy);
    row->addWidget(label);
    row->addStretch(1);
    layout->addLayout(row);
    auto* cancel = new QPushButton(kCancel, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ProcessingDialog::reject);
    layout->addWidget(cancel);
}

void ProcessingDialog::reject() { runs_.cancelTask(); }

} // namespace quillery
