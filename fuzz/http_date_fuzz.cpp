// The HTTP date reader (the "date" header of the time source's answer): any text either reads as a
// moment or gives nothing.
#include "fuzz_support.h"

#include "engine/platform/http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::parseHttpDate(fuzz::text(data, size));
    return 0;
}
