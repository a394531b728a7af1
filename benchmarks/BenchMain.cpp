#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

// Benchmarks draw with Qt, so a QApplication exists for the whole run. Without a display they
// use the offscreen platform; ./bench starts a virtual display for those that need X.
int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
