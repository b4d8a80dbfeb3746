// libFuzzer's entry to the skin target; the unit tests replay inputs through the same body.
#include <cstddef>
#include <cstdint>

#include "SkinFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tavoro::fuzz::RunSkinInput({data, size});
    return 0;
}
