#include "ui/window/MainWindow.h"

#include "ui/components/IconLibrary.h"

namespace quillery {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillery"));
    setWindowIcon(IconLibrary::appIcon());
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
}

void MainWindow::setRoot(QWidget* root)
{
    setCentralWidget(root);
}

} // namespace quillery
