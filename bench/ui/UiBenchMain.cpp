#include "actions/catalog/ActionCatalog.h"
#include "base/LargeBuffers.h"
#include "ui/components/WebView.h"
#include "ui/main/SizedTextEditor.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The window's benchmarks run in an offscreen QApplication of their own.
int main(int argc, char** argv)
{
    // As the window program does, first of all.
    quillery::restartWithHugePageHeap(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    quillery::WebView::registerPreviewScheme();
    // As the window program does.
    quillery::SizedTextEditor::keepLargeBlocksInTheHeap();
    QApplication application(argc, argv);
    quillery::installAllActionKinds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
