// stripNameQualifiers with every depth and reading.
// Input: depth byte, dialect byte, SQL text.

#include "driver/sql/SqlTextScanner.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int depth = static_cast<int>(input.byte() % 8) - 2;
    const auto dialect = static_cast<SqlDialect>(input.byte() % 3);
    const std::string text(input.rest());
    std::string stripped = text;
    stripNameQualifiers(stripped, depth, dialect);
    stripped = text;
    stripNameQualifiers(stripped, 2, SqlDialect::MySql);
    return 0;
}
