// quoteIdentifiers with any quote character.
// Input: quote character, SQL text.

#include "driver/sql/SqlTextScanner.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const auto quote = static_cast<char>(input.byte());
    const std::string text(input.rest());
    quoteIdentifiers(text, quote);
    // The setting of the statement's prepare and execution paths.
    quoteIdentifiers(text, '"');
    return 0;
}
