// libFuzzer's entry to the ini target; the unit tests replay inputs through the same body.
#include <cstddef>
#include <cstdint>

#include "IniFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tavoro::fuzz::RunIniInput({data, size});
    return 0;
}
