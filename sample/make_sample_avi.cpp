// Writes the sample AVI that `make run` opens: make-sample-avi <path>
#include <cstdio>

#include "sample/avi_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-avi <output.avi>\n");
        return 2;
    }
    const fennix::fixtures::AviImage sample = fennix::fixtures::SampleAvi();
    if (!fennix::fixtures::WriteFile(argv[1], sample.bytes)) {
        std::fprintf(stderr, "make-sample-avi: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
