// libFuzzer's entry to the bmp target; the unit tests replay inputs through the same body.
#include <cstddef>
#include <cstdint>

#include "BmpFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tavoro::fuzz::RunBmpInput({data, size});
    return 0;
}
