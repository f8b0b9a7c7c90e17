// The field splitter: any text, separator, index and mode.
#include "FuzzSupport.h"
#include "components/NatTextHandler1.h"

#include <fuzzer/FuzzedDataProvider.h>

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The program asks for small field numbers; a few beyond the fields and below zero
    // cover the edges without letting one input run for billions of passes.
    const std::int32_t index = in.ConsumeIntegralInRange<std::int32_t>(-3, 300);
    const bool cutOffToNext = in.ConsumeBool();
    const std::string separator = in.ConsumeRandomLengthString(8);
    const std::string text = in.ConsumeRemainingBytesAsString();

    NatTextHandler nth;
    const std::string field = nth.ExtractField(text, index, separator, cutOffToNext);

    check(field.size() <= text.size(), "a field is never longer than its text");
    if (!cutOffToNext)
        check(text.ends_with(field), "without the cut a field runs to the end of the text");
    else
        check(text.find(field) != std::string::npos, "a cut field is a piece of the text");
    if (cutOffToNext && !separator.empty())
        check(field.find(separator) == std::string::npos, "a cut field holds no separator");
    if (index <= 0)
        check(text.starts_with(field), "field 0 starts the text");
    return 0;
}
