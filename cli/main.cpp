#include <QCoreApplication>
#include <QTextStream>

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  quillery run --workflow ID_OR_NAME [TEXT]   run a workflow on TEXT, or on standard input\n"
    "  quillery list                               list the workflows, one \"id<TAB>name\" per line\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream(stdout) << kUsage;
    return 0;
}
