// Writes the generated documents of the format benchmarks to files, so that the peer tools they are
// compared with read the same bytes: quillery_bench_inputs DIRECTORY.
#include "FormatInputs.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillery_bench_inputs DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    struct Input {
        const char* name;
        std::string (*generate)(std::size_t);
    };
    const Input inputs[] = {
        {"json", quillery::bench::generatedJson},
        {"yaml", quillery::bench::generatedYaml},
        {"html", quillery::bench::generatedHtml},
        {"md", quillery::bench::generatedMarkdown},
        {"xml", quillery::bench::generatedXml},
        {"csv", quillery::bench::generatedCsv},
    };
    for (const Input& input : inputs) {
        for (const int megabytes : {8, 64}) {
            const std::string path = directory + '/' + input.name + '-' + std::to_string(megabytes) + "m." + input.name;
            std::ofstream file(path, std::ios::binary);
            file << input.generate(std::size_t(megabytes) << 20);
            if (!file) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
