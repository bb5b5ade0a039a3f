#include "actions/catalog/ActionCatalog.h"
#include "ui/components/WebView.h"
#include "ui/main/SizedTextEditor.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The window's benchmarks run in an offscreen QApplication of their own.
int main(int argc, char** argv)
{
    // As the window program does, first of all.
    quillery::SizedTextEditor::keepLargeBlocksInTheHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    quillery::WebView::registerPreviewScheme();
    QApplication application(argc, argv);
    quillery::installAllActionKinds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
